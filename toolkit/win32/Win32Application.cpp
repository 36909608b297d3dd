// The Win32 application peer: the application window (task-bar entry), the loop, the report box.
#include <cassert>
#include <vector>

#include "toolkit/Application.h"
#include "toolkit/ApplicationTitle.h"
#include "toolkit/Form.h"
#include "toolkit/win32/Win32Backend.h"

namespace win32 {

namespace {

constexpr wchar_t kApplicationClass[] = L"MemreleaseApplication";
ApplicationWindow* current = nullptr;

BOOL CALLBACK CollectEnabledWindow(HWND window, LPARAM list) {
  if (::IsWindowVisible(window) && ::IsWindowEnabled(window)) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  }
  return TRUE;
}

// The thread's visible, enabled top-level windows: disabled while a report box is open.
std::vector<HWND> EnabledThreadWindows() {
  std::vector<HWND> windows;
  ::EnumThreadWindows(::GetCurrentThreadId(), CollectEnabledWindow,
                      reinterpret_cast<LPARAM>(&windows));
  return windows;
}

}  // namespace

ApplicationWindow::ApplicationWindow(TApplication& application) : application_(application) {
  assert(current == nullptr && "one application peer per process");
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  RegisterClassOnce(kApplicationClass, WindowProcedure<ApplicationWindow>, nullptr, true);
  // A top-level window (not message-only), so that it hears the system's broadcasts. Shown with
  // no size, it is the program's task-bar entry, with the application title and icon; the main
  // form, which it owns, has none of its own.
  ::CreateWindowExW(0, kApplicationClass, L"",
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS, 0, 0, 0,
                    0, nullptr, nullptr, Instance(), this);
  if (window_ == nullptr) throw EOutOfResources("Cannot create the application window");
  // Windows applies the start-up show state to the first ShowWindow of the process; that call is
  // spent here, and the main form's show state is taken from StartupWindowState instead.
  ::ShowWindow(window_, SW_HIDE);
  ::SetWindowTextW(window_, Widen(ApplicationTitle(ExecutableFileName())).c_str());
  current = this;
}

ApplicationWindow::~ApplicationWindow() {
  DestroyWindowObject();
  current = nullptr;
}

ApplicationWindow& ApplicationWindow::Current() {
  assert(current != nullptr && "no TApplication");
  return *current;
}

HWND ApplicationWindow::MainFormHandle() const {
  const TForm* form = application_.MainForm();
  return form != nullptr ? static_cast<HWND>(form->Peer().NativeHandle()) : nullptr;
}

void ApplicationWindow::ShowApplication(TWindowState state) {
  if (state == TWindowState::wsMinimized) {
    // Only the task-bar entry: the application window minimised, the main form hidden.
    ::ShowWindow(window_, SW_SHOWMINNOACTIVE);
  } else {
    ::ShowWindow(window_, SW_SHOWNOACTIVATE);  // a window of no size: just the task-bar entry
  }
}

void ApplicationWindow::Minimize() {
  if (const HWND form = MainFormHandle()) ::ShowWindow(form, SW_HIDE);
  ::ShowWindow(window_, SW_MINIMIZE);
}

void ApplicationWindow::Restore() {
  const HWND form = MainFormHandle();
  if (form == nullptr) return;
  ::ShowWindow(form, ::IsZoomed(form) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  ::SetActiveWindow(form);
}

LRESULT ApplicationWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTINGCHANGE:
      // The user may have changed the locale's decimal separator; the next tick shows it.
      application_.SettingsChanged();
      return 0;
    case WM_SYSCOMMAND:
      // The task-bar entry's commands are the application's: they act on the main form.
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
          Minimize();
          return 0;
        case SC_RESTORE:
          if (::IsIconic(window_)) {
            ::DefWindowProcW(window_, message, wParam, lParam);
            Restore();
            return 0;
          }
          break;
        case SC_CLOSE:
          if (const HWND form = MainFormHandle()) ::PostMessageW(form, WM_CLOSE, 0, 0);
          return 0;
        default:
          break;
      }
      break;
    case WM_ACTIVATE:
      // A click on the task-bar entry activates this window of no size: the main form takes it.
      if (LOWORD(wParam) != WA_INACTIVE && !::IsIconic(window_)) {
        const HWND form = MainFormHandle();
        if (form != nullptr && ::IsWindowVisible(form) && ::IsWindowEnabled(form)) {
          ::SetActiveWindow(form);
          return 0;
        }
      }
      break;
    case WM_CLOSE:
      if (const HWND form = MainFormHandle()) ::PostMessageW(form, WM_CLOSE, 0, 0);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

std::string ApplicationWindow::ExecutableFileName() const {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // cut short: try a larger buffer
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  return Narrow(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

TWindowState ApplicationWindow::StartupWindowState() const {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  ::GetStartupInfoW(&startup);
  if ((startup.dwFlags & STARTF_USESHOWWINDOW) == 0) return TWindowState::wsNormal;
  switch (startup.wShowWindow) {
    case SW_SHOWMAXIMIZED:
      return TWindowState::wsMaximized;
    case SW_SHOWMINNOACTIVE:
      return TWindowState::wsMinimized;
    default:
      return TWindowState::wsNormal;
  }
}

void ApplicationWindow::RunLoop() {
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

void ApplicationWindow::Quit() { ::PostQuitMessage(0); }

void ApplicationWindow::ShowErrorBox(const std::string& title, const std::string& text) noexcept {
  try {
    const HWND active = ::GetActiveWindow();
    const HWND focus = ::GetFocus();
    // The box is owned by the application window; it opens over the middle of the window that
    // was active, and so on that window's monitor.
    if (active != nullptr) {
      RECT rect;
      ::GetWindowRect(active, &rect);
      ::SetWindowPos(window_, nullptr, (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2,
                     0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    }
    ::SetWindowTextW(window_, Widen(title).c_str());
    // The box disables only its owner; every other window of the program is disabled here.
    const std::vector<HWND> disabled = EnabledThreadWindows();
    for (HWND window : disabled) ::EnableWindow(window, FALSE);
    ::MessageBoxW(window_, Widen(text).c_str(), Widen(title).c_str(), MB_OK | MB_ICONERROR);
    for (HWND window : disabled) {
      if (::IsWindow(window)) ::EnableWindow(window, TRUE);
    }
    if (active != nullptr && ::IsWindow(active)) ::SetActiveWindow(active);
    if (focus != nullptr && ::IsWindow(focus)) ::SetFocus(focus);
  } catch (...) {
    // No memory for the texts: nothing can be shown.
  }
}

void ApplicationWindow::CancelMouseCapture() noexcept {
  if (const HWND capture = ::GetCapture()) ::SendMessageW(capture, WM_CANCELMODE, 0, 0);
}

}  // namespace win32

std::unique_ptr<ApplicationPeer> CreateApplicationPeer(TApplication& application, int& /*argc*/,
                                                       char** /*argv*/) {
  return std::make_unique<win32::ApplicationWindow>(application);
}
