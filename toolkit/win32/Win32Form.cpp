// The Win32 form peer: a top-level window with a scrolling client area for the controls.
#include <algorithm>

#include "toolkit/Application.h"
#include "toolkit/Form.h"
#include "toolkit/win32/Win32Backend.h"

namespace win32 {

namespace {

constexpr wchar_t kFormClass[] = L"MemreleaseForm";
constexpr int kScrollLine = 8;  // pixels per arrow click of a scroll bar

int DpiOf(HWND window) {
  // GetDpiForWindow exists from Windows 10 1607 on; before that the system DPI is the only one.
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow =
      reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void (*)()>(
          ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow != nullptr) {
    if (const UINT dpi = getDpiForWindow(window)) return static_cast<int>(dpi);
  }
  const HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi;
}

}  // namespace

FormWindow::FormWindow(TForm& form) : form_(form) {
  RegisterClassOnce(kFormClass, WindowProcedure<FormWindow>, nullptr, true);
  // Owned by the application window, which carries the task-bar entry.
  ::CreateWindowExW(0, kFormClass, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                    ApplicationWindow::Current().Handle(), nullptr, Instance(), this);
  if (window_ == nullptr) throw EOutOfResources("Cannot create the window");
}

FormWindow::~FormWindow() { DestroyWindowObject(); }

void FormWindow::SetReadingOrder(const std::vector<ControlPeer*>& order) {
  // Z-order, first on top: what assistive technology walks through, and where Windows looks
  // for an edit box's label (the static just before it). The tab order is the toolkit's own.
  HWND previous = HWND_TOP;
  for (ControlPeer* control : order) {
    const auto window = static_cast<HWND>(control->NativeHandle());
    ::SetWindowPos(window, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = window;
  }
}

void FormWindow::SetCaption(const std::string& caption) {
  // WM_SETTEXT redraws the title bar within the call, without the message loop.
  ::SetWindowTextW(window_, Widen(caption).c_str());
  // Where the title bar is drawn by another process (wine's X server, a remote desktop) the
  // change may wait in a buffer until the thread next looks for messages; a wait of no time
  // hands it over now. It dispatches nothing, so no input and no handler runs here.
  ::MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, 0);
}

void FormWindow::SetOuterBounds(const TRect& bounds) {
  ::SetWindowPos(window_, nullptr, bounds.left, bounds.top, bounds.width, bounds.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormWindow::SetColor(TColor color) {
  color_ = color;
  ::InvalidateRect(window_, nullptr, TRUE);
}

void FormWindow::SetScrollRange(int width, int height) {
  extent_ = SIZE{width, height};
  UpdateScrollBars();
}

void FormWindow::Show(TWindowState state) {
  ApplicationWindow& application = ApplicationWindow::Current();
  const bool mainForm = form_.Application().MainForm() == &form_;
  if (mainForm) application.ShowApplication(state);
  switch (state) {
    case TWindowState::wsMinimized:
      // The main form stays hidden; the application's task-bar entry restores it.
      if (!mainForm) ::ShowWindow(window_, SW_SHOWMINNOACTIVE);
      return;
    case TWindowState::wsMaximized:
      ::ShowWindow(window_, SW_SHOWMAXIMIZED);
      break;
    case TWindowState::wsNormal:
      ::ShowWindow(window_, SW_SHOWNORMAL);
      break;
  }
  ::UpdateWindow(window_);
}

int FormWindow::PixelsPerInch() const { return dpi_ != 0 ? dpi_ : DpiOf(window_); }

TextExtent FormWindow::MeasureText(const TFont& font, const std::string& text) const {
  const HDC dc = ::GetDC(window_);
  TextExtent extent;
  {
    const TextLine line(dc, font, LatinScaleOf(dc, font));
    extent = TextExtent{line.Width(Widen(text)), line.Height()};
  }
  ::ReleaseDC(window_, dc);
  return extent;
}

double FormWindow::LatinScaleOf(HDC dc, const TFont& font) const {
  auto key = std::make_tuple(font.name, font.height, font.bold);
  auto found = latinScales_.find(key);
  if (found == latinScales_.end()) {
    found =
        latinScales_.emplace(std::move(key), LatinScale(dc, font, form_.RasterTextWidths())).first;
  }
  return found->second;
}

void FormWindow::AddControl(NativeControl& control) { controls_.push_back(&control); }

void FormWindow::RemoveControl(NativeControl& control) noexcept { std::erase(controls_, &control); }

NativeControl* FormWindow::ControlOf(HWND window) const {
  for (NativeControl* control : controls_) {
    if (control->Handle() == window) return control;
  }
  return nullptr;
}

void FormWindow::UpdateScrollBars() {
  // Setting a bar sends WM_SIZE, which lands here again; the first call decides for both.
  if (updatingScrollBars_) return;
  updatingScrollBars_ = true;
  // The client area as it would be without bars, then narrowed by each bar the content needs;
  // a bar can call for the other, so the test runs twice.
  RECT client;
  ::GetClientRect(window_, &client);
  const LONG style = ::GetWindowLongW(window_, GWL_STYLE);
  const int barWidth = ::GetSystemMetrics(SM_CXVSCROLL);
  const int barHeight = ::GetSystemMetrics(SM_CYHSCROLL);
  const int fullWidth = client.right + ((style & WS_VSCROLL) ? barWidth : 0);
  const int fullHeight = client.bottom + ((style & WS_HSCROLL) ? barHeight : 0);
  int width = fullWidth;
  int height = fullHeight;
  for (int pass = 0; pass < 2; ++pass) {
    width = fullWidth - (extent_.cy > height ? barWidth : 0);
    height = fullHeight - (extent_.cx > width ? barHeight : 0);
  }
  for (const int bar : {SB_HORZ, SB_VERT}) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = 0;
    // The bar shows while the page is smaller than the range, i.e. the content does not fit.
    info.nMax = std::max<int>((bar == SB_HORZ ? extent_.cx : extent_.cy) - 1, 0);
    info.nPage = static_cast<UINT>(std::max(bar == SB_HORZ ? width : height, 1));
    ::SetScrollInfo(window_, bar, &info, TRUE);
  }
  updatingScrollBars_ = false;
  // The range may have shrunk under the position: follow where Windows clamped it.
  ScrollTo(SB_HORZ, ::GetScrollPos(window_, SB_HORZ));
  ScrollTo(SB_VERT, ::GetScrollPos(window_, SB_VERT));
}

void FormWindow::ScrollTo(int bar, int position) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_POS;
  info.nPos = position;
  ::SetScrollInfo(window_, bar, &info, TRUE);
  const int clamped = ::GetScrollPos(window_, bar);
  LONG& offset = bar == SB_HORZ ? scroll_.x : scroll_.y;
  if (clamped == offset) return;
  offset = clamped;
  // The controls move without their old pixels (which may be stale: a maximise moves the window
  // before its client area is drawn anew), and the form and every control are drawn afresh.
  for (NativeControl* control : controls_) control->Place();
  ::RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void FormWindow::FocusActiveControl() {
  // The focus goes back to the control that had it when the window was last active.
  if (TControl* active = form_.ActiveControl()) {
    if (auto* native = dynamic_cast<NativeControl*>(&active->Peer())) {
      ::SetFocus(native->Handle());
      return;
    }
  }
  ::SetFocus(window_);
}

void FormWindow::Scroll(int bar, int request) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  ::GetScrollInfo(window_, bar, &info);
  const int page = static_cast<int>(info.nPage);
  switch (request) {
    case SB_LINEUP:
      return ScrollTo(bar, info.nPos - kScrollLine);
    case SB_LINEDOWN:
      return ScrollTo(bar, info.nPos + kScrollLine);
    case SB_PAGEUP:
      return ScrollTo(bar, info.nPos - page);
    case SB_PAGEDOWN:
      return ScrollTo(bar, info.nPos + page);
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      return ScrollTo(bar, info.nTrackPos);
    case SB_TOP:
      return ScrollTo(bar, info.nMin);
    case SB_BOTTOM:
      return ScrollTo(bar, info.nMax);
    default:
      return;  // SB_ENDSCROLL
  }
}

void FormWindow::DisplayChanged(int dpi, const RECT& suggested) {
  // Windows stretches nothing for a window that is aware of each monitor's resolution: the
  // form scales anew and takes the place Windows suggests.
  dpi_ = dpi;
  form_.DisplayChanged();
  ::SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool FormWindow::SystemCommand(WPARAM command) {
  // Minimising the main form minimises the application to its task-bar entry.
  const bool mainForm = form_.Application().MainForm() == &form_;
  if ((command & 0xFFF0) != SC_MINIMIZE || !mainForm) return false;
  ApplicationWindow::Current().Minimize();
  return true;
}

LRESULT FormWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SYSCOMMAND:
      if (SystemCommand(wParam)) return 0;
      break;
    case WM_CLOSE:
      // Closing the main form ends the loop; the window stays as it is until then.
      if (form_.CloseQuery()) ::ShowWindow(window_, SW_HIDE);
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        if (NativeControl* control = ControlOf(reinterpret_cast<HWND>(lParam))) control->Clicked();
        return 0;
      }
      break;
    case WM_ERASEBKGND: {
      RECT client;
      ::GetClientRect(window_, &client);
      ::FillRect(reinterpret_cast<HDC>(wParam), &client, SolidBrush(color_));
      return 1;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      // The corners around a themed button show the form's colour.
      ::SetBkColor(reinterpret_cast<HDC>(wParam), ColorRef(color_));
      return reinterpret_cast<LRESULT>(SolidBrush(color_));
    case WM_SIZE:
      UpdateScrollBars();
      break;
    case WM_HSCROLL:
      Scroll(SB_HORZ, LOWORD(wParam));
      return 0;
    case WM_VSCROLL:
      Scroll(SB_VERT, LOWORD(wParam));
      return 0;
    case WM_DPICHANGED:
      DisplayChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_ACTIVATE:
      // A key still held now goes up in the window that took the activation.
      if (LOWORD(wParam) == WA_INACTIVE) form_.Deactivated();
      if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0 && form_.ActiveControl()) {
        FocusActiveControl();
        return 0;
      }
      break;
    case WM_SETFOCUS:
      if (form_.ActiveControl()) FocusActiveControl();
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace win32

std::unique_ptr<FormPeer> CreateFormPeer(TForm& form) {
  return std::make_unique<win32::FormWindow>(form);
}
