// The Win32 timer peer: SetTimer on a message-only window; WM_TIMER runs the tick.
#include "base/Exception.h"
#include "toolkit/Timer.h"
#include "toolkit/win32/Win32Backend.h"

namespace win32 {

namespace {
constexpr wchar_t kTimerClass[] = L"MemreleaseTimer";
constexpr UINT_PTR kTimerId = 1;
}  // namespace

TimerWindow::TimerWindow(TTimer& timer) : timer_(timer) {
  RegisterClassOnce(kTimerClass, WindowProcedure<TimerWindow>, nullptr, false);
  ::CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Instance(), this);
  if (window_ == nullptr) throw EOutOfResources("Cannot create the timer's window");
}

TimerWindow::~TimerWindow() {
  Stop();
  DestroyWindowObject();
}

bool TimerWindow::Start(int intervalMilliseconds) {
  running_ = ::SetTimer(window_, kTimerId, static_cast<UINT>(intervalMilliseconds), nullptr) != 0;
  return running_;
}

void TimerWindow::Stop() noexcept {
  if (running_) ::KillTimer(window_, kTimerId);
  running_ = false;
}

LRESULT TimerWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kTimerId) {
    timer_.Tick();  // WM_TIMER is made when the queue is otherwise empty, one at a time
    return 0;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace win32

std::unique_ptr<TimerPeer> CreateTimerPeer(TTimer& timer) {
  return std::make_unique<win32::TimerWindow>(timer);
}
