// The Win32 backend's shared helpers: text conversion, colours, fonts, window classes.
#include "toolkit/win32/Win32.h"

#include <map>
#include <tuple>
#include <vector>

#include "toolkit/Application.h"
#include "toolkit/Sizing.h"

namespace win32 {

std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
  return wide;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                        length, nullptr, nullptr);
  return narrow;
}

COLORREF ColorRef(TColor color) {
  if (IsSystemColor(color)) return ::GetSysColor(SystemColorIndex(color));
  return RGB(RedOf(color), GreenOf(color), BlueOf(color));
}

namespace {

// GDI objects that live as long as the program; the system frees them with the process.
template <class Key, class Handle>
class HandleCache {
 public:
  ~HandleCache() {
    for (auto& [key, handle] : handles_) ::DeleteObject(handle);
  }
  template <class Make>
  Handle Get(const Key& key, Make&& make) {
    auto found = handles_.find(key);
    if (found == handles_.end()) found = handles_.emplace(key, make()).first;
    return found->second;
  }

 private:
  std::map<Key, Handle> handles_;
};

}  // namespace

HBRUSH SolidBrush(TColor color) {
  static HandleCache<TColor, HBRUSH> brushes;
  return brushes.Get(color, [color] { return ::CreateSolidBrush(ColorRef(color)); });
}

HFONT FontHandle(const TFont& font) {
  static HandleCache<std::tuple<std::string, int, bool>, HFONT> fonts;
  return fonts.Get(std::make_tuple(font.name, font.height, font.bold), [&font] {
    // DEFAULT_CHARSET: the character set follows the system's locale; the face's missing
    // characters (all Chinese ones for "MS Sans Serif") come from the system's font linking.
    return ::CreateFontW(font.height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                         DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         DEFAULT_PITCH | FF_DONTCARE, Widen(font.name).c_str());
  });
}

namespace {

double ExtentOf(HDC dc, std::wstring_view text) {
  SIZE size{0, 0};
  ::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  return static_cast<double>(size.cx);
}

}  // namespace

double LatinScale(HDC dc, const TFont& font, const RasterWidths& raster) {
  if (font.name != kRasterFaceName) return 1.0;
  const HGDIOBJ old = ::SelectObject(dc, FontHandle(font));
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  double scale = 1.0;
  if ((metrics.tmPitchAndFamily & (TMPF_VECTOR | TMPF_TRUETYPE)) != 0) {  // a stand-in
    TFont reference = font;
    reference.height = -raster.em;
    ::SelectObject(dc, FontHandle(reference));
    scale = LatinNarrowing(raster, [dc](std::string_view text) {
      return ExtentOf(dc, std::wstring(text.begin(), text.end()));  // the texts are ASCII
    });
  }
  ::SelectObject(dc, old);
  return scale;
}

TextLine::TextLine(HDC dc, const TFont& font, double latinScale)
    : dc_(dc), oldFont_(::SelectObject(dc, FontHandle(font))), latinScale_(latinScale) {
  ::GetTextMetricsW(dc_, &metrics_);
}

TextLine::~TextLine() { ::SelectObject(dc_, oldFont_); }

std::vector<INT> TextLine::Advances(std::wstring_view text) const {
  // The face's own advances, from the extents of the text's beginnings (font linking included).
  std::vector<INT> ends(text.size());
  SIZE size{0, 0};
  ::GetTextExtentExPointW(dc_, text.data(), static_cast<int>(text.size()), 0, nullptr, ends.data(),
                          &size);
  // 0xFFFF: a character the face lacks, which font linking takes from another face unnarrowed.
  std::vector<WORD> glyphs(text.size());
  ::GetGlyphIndicesW(dc_, text.data(), static_cast<int>(text.size()), glyphs.data(),
                     GGI_MARK_NONEXISTING_GLYPHS);
  std::vector<INT> advances(text.size());
  double end = 0;
  int drawnEnd = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int advance = ends[i] - (i > 0 ? ends[i - 1] : 0);
    end += advance * (glyphs[i] != 0xFFFF ? latinScale_ : 1.0);
    const int rounded = static_cast<int>(end + 0.5);
    advances[i] = rounded - drawnEnd;
    drawnEnd = rounded;
  }
  return advances;
}

int TextLine::Width(std::wstring_view text) const {
  if (latinScale_ == 1.0 || text.empty()) return static_cast<int>(ExtentOf(dc_, text));
  int width = 0;
  for (const INT advance : Advances(text)) width += advance;
  return width;
}

void TextLine::Draw(int x, int y, std::wstring_view text) const {
  ::SetBkMode(dc_, TRANSPARENT);
  ::SetTextAlign(dc_, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  // The narrowed Latin letters stand closer together: their advances, not their shapes, shrink.
  const std::vector<INT> advances = latinScale_ == 1.0 ? std::vector<INT>{} : Advances(text);
  ::ExtTextOutW(dc_, x, y, 0, nullptr, text.data(), static_cast<UINT>(text.size()),
                advances.empty() ? nullptr : advances.data());
}

HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

const wchar_t* RegisterClassOnce(const wchar_t* name, WNDPROC procedure, HBRUSH background,
                                 bool withIcon) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (::GetClassInfoExW(Instance(), name, &existing)) return name;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = Instance();
  windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = background;
  windowClass.lpszClassName = name;
  if (withIcon) {
    // The application icon MAINICON, in the sizes the title bar and the task bar want.
    windowClass.hIcon = ::LoadIconW(Instance(), L"MAINICON");
    windowClass.hIconSm = static_cast<HICON>(
        ::LoadImageW(Instance(), L"MAINICON", IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                     ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  }
  ::RegisterClassExW(&windowClass);
  return name;
}

void ReportCurrentException() noexcept {
  if (Application == nullptr) return;
  // Rethrown inside the dispatch, which reports it like any failure of a handler.
  Application->Dispatch([] { throw; });
}

void WindowObject::DestroyWindowObject() noexcept {
  if (window_ == nullptr) return;
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  ::DestroyWindow(window_);
  window_ = nullptr;
}

}  // namespace win32
