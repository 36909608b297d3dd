// The Win32 backend's shared helpers: text conversion, colours, fonts, window classes.
#include "toolkit/win32/Win32.h"

#include <map>
#include <tuple>

#include "toolkit/Application.h"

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

void AttachObject(HWND window, LPARAM createParameters) {
  const auto* create = reinterpret_cast<const CREATESTRUCTW*>(createParameters);
  ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
}

}  // namespace win32
