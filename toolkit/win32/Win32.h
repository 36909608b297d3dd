// The Win32 backend's shared helpers: UTF-8/UTF-16 at the call, colours, fonts, lines of text and
// the one window procedure.
#pragma once

#include "os/windows/WindowsApi.h"

#include <commctrl.h>  // after <windows.h>, which it needs

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/Sizing.h"
#include "toolkit/Types.h"

namespace win32 {

// The program's texts are UTF-8; Windows takes UTF-16 at each wide call.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

// A colour of the window description as a COLORREF; system colours resolve to the desktop's.
COLORREF ColorRef(TColor color);
// A solid brush of the colour, kept for the life of the program (there are only a few).
HBRUSH SolidBrush(TColor color);
// The font of the window description, made once and kept for the life of the program.
HFONT FontHandle(const TFont& font);

// How much narrower a scalable face standing in for the raster face "MS Sans Serif" (wine
// without its own fonts) draws its Latin letters, so that none of the window's texts runs wider
// than the raster widths and no label grows past its designed width into the edit box
// (LatinNarrowing); 1 for the raster face itself and for any other face.
double LatinScale(HDC dc, const TFont& font, const RasterWidths& raster);

// One line of text in a font, measured and drawn alike, its face's Latin letters narrowed by
// latinScale. Characters the face lacks come from the system's font linking at their own
// widths; the whole line sits on the face's baseline.
class TextLine {
 public:
  // dc: a device context for measuring and drawing; the font is selected into it meanwhile.
  TextLine(HDC dc, const TFont& font, double latinScale);
  ~TextLine();
  TextLine(const TextLine&) = delete;
  TextLine& operator=(const TextLine&) = delete;

  int Width(std::wstring_view text) const;
  // The font's line height: ascent + descent, without external leading.
  int Height() const { return metrics_.tmHeight; }
  // Draws the text from the top-left corner (x, y) in the dc's text colour, transparently.
  void Draw(int x, int y, std::wstring_view text) const;

 private:
  // Each character's advance as drawn, the face's own letters narrowed.
  std::vector<INT> Advances(std::wstring_view text) const;

  HDC dc_;
  HGDIOBJ oldFont_;
  TEXTMETRICW metrics_{};
  double latinScale_ = 1.0;  // below 1 for a stand-in face whose Latin letters run wider
};

// The executable's module: the owner of the window classes and the resources.
HINSTANCE Instance();

// Registers the window class once; returns its name.
const wchar_t* RegisterClassOnce(const wchar_t* name, WNDPROC procedure, HBRUSH background,
                                 bool withIcon);

// Runs after a C++ exception was caught in a window procedure: reports it through the
// application's dispatch, so that it never unwinds through a Win32 frame.
void ReportCurrentException() noexcept;

// An object with a window of its own, which the window procedure finds for the window.
class WindowObject {
 public:
  HWND Handle() const { return window_; }

 protected:
  WindowObject() = default;
  ~WindowObject() = default;
  WindowObject(const WindowObject&) = delete;
  WindowObject& operator=(const WindowObject&) = delete;
  // Cuts the window off from the object (what it still receives gets the default handling)
  // and destroys it.
  void DestroyWindowObject() noexcept;

  HWND window_ = nullptr;

 private:
  template <class T>
  friend LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// The window procedure of every window class of the backend: RegisterClassOnce(name,
// WindowProcedure<T>, ...) and CreateWindowExW(..., object) with the T that handles it. At
// WM_NCCREATE it attaches the object to the window (GWLP_USERDATA) and gives it its handle,
// before CreateWindowExW returns; from then on each message goes to T::HandleMessage, inside a
// guard that reports an exception through the application's dispatch, so that none unwinds
// through Windows' frames. A window without an object gets the default handling.
template <class T>
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    if (message == WM_NCCREATE) {
      auto* object = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
      object->window_ = window;
    }
    if (auto* object = reinterpret_cast<T*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
      return object->HandleMessage(message, wParam, lParam);
    }
  } catch (...) {
    ReportCurrentException();
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace win32
