// The application object over the Win32 backend: the report box as Windows makes it, ticks merged
// while busy, the title from the file name, the start-up show state, a change of settings.
#include <cwchar>

#include "Win32TestSupport.h"
#include "app/Startup.h"
#include "toolkit/ReportText.h"

namespace win32test {

namespace {

struct BoxWatch {
  std::vector<SeenBox> seen;
  HWND current = nullptr;
  ULONGLONG openedAt = 0;
  int queriesAtOpen = 0;
  DWORD keepOpen = 0;
  const FakeSystem* system = nullptr;
  HWND form = nullptr;
  std::function<void()> beforeClose;
};
BoxWatch* watch = nullptr;

// Reads a child of a box: each button's text, the icon of an icon control.
BOOL CALLBACK ReadBoxChild(HWND child, LPARAM seenBox) {
  auto& seen = *reinterpret_cast<SeenBox*>(seenBox);
  wchar_t name[16] = {};
  ::GetClassNameW(child, name, 16);
  if (_wcsicmp(name, L"Button") == 0 && ::IsWindowVisible(child)) {
    seen.buttons.push_back(WindowText(child));
  }
  if (_wcsicmp(name, L"Static") == 0 &&
      (::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
    seen.icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
  }
  return TRUE;
}

BOOL CALLBACK FindBox(HWND window, LPARAM found) {
  wchar_t name[16] = {};
  ::GetClassNameW(window, name, 16);
  if (std::wcscmp(name, L"#32770") == 0 && ::IsWindowVisible(window)) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

// Runs from the box's own message loop (a thread timer), as the user would look at it.
void CALLBACK LookAtBox(HWND, UINT, UINT_PTR, DWORD) {
  HWND box = nullptr;
  ::EnumThreadWindows(::GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
  if (box == nullptr) return;
  if (box != watch->current) {
    watch->current = box;
    watch->openedAt = ::GetTickCount64();
    watch->queriesAtOpen = watch->system ? watch->system->queries : 0;
    wchar_t text[512] = {};
    ::GetDlgItemTextW(box, 0xFFFF, text, 512);  // the box's message text
    SeenBox seen;
    seen.title = WindowText(box);
    seen.text = win32::Narrow(text);
    seen.owner = ::GetWindow(box, GW_OWNER);
    seen.formEnabled = watch->form != nullptr && ::IsWindowEnabled(watch->form);
    seen.style = ::GetWindowLongW(box, GWL_STYLE);
    ::EnumChildWindows(box, ReadBoxChild, reinterpret_cast<LPARAM>(&seen));
    watch->seen.push_back(seen);
  }
  if (::GetTickCount64() - watch->openedAt >= watch->keepOpen) {
    if (watch->system) {
      watch->seen.back().ticksWhileOpen = watch->system->queries - watch->queriesAtOpen;
    }
    if (watch->beforeClose) std::exchange(watch->beforeClose, nullptr)();
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
}

}  // namespace

std::vector<SeenBox> WatchBoxes(const std::function<void()>& action, DWORD keepOpen,
                                const FakeSystem* system, std::function<void()> beforeClose) {
  BoxWatch local;
  local.beforeClose = std::move(beforeClose);
  local.keepOpen = keepOpen;
  local.system = system;
  local.form = Form1 ? HandleOf(Form1) : nullptr;
  watch = &local;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, LookAtBox);
  action();
  ::KillTimer(nullptr, timer);
  watch = nullptr;
  return local.seen;
}

namespace {

using ApplicationTest = Form1Fixture;

// The report box as Windows makes it: owned by the application's window, with the system's stop
// icon and neither minimise nor maximise box nor sizing frame; the main window disabled while it
// is open and usable again after. (Its text, title and button, and the ticks behind it, on every
// backend: WindowBehaviourTest.cpp.)
TEST_F(ApplicationTest, TheReportBoxIsOwnedByTheApplicationAndDisablesTheWindow) {
  Form1->Edit1->SetText("abc");
  Form1->Button1->SetFocus();
  const std::vector<SeenBox> boxes =
      WatchBoxes([&] { PressKey(HandleOf(Form1->Button1), VK_RETURN); }, 100, &system_);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "toolkit_win32_tests");
  EXPECT_EQ(boxes[0].owner, win32::ApplicationWindow::Current().Handle());
  EXPECT_FALSE(boxes[0].formEnabled) << "the window is disabled while the box is open";
  EXPECT_EQ(boxes[0].icon, ::LoadIconW(nullptr, MAKEINTRESOURCEW(32513)));  // IDI_ERROR
  EXPECT_EQ(boxes[0].style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
  EXPECT_TRUE(::IsWindowEnabled(FormWindow()));
  EXPECT_EQ(::GetFocus(), HandleOf(Form1->Button1));
}

TEST_F(ApplicationTest, TicksThatFallDueWhileBusyMerge) {
  // Each tick's start; the first one keeps the thread busy while three periods pass.
  std::vector<ULONGLONG> tickStarts;
  system_.duringQuery = [&] {
    tickStarts.push_back(::GetTickCount64());
    if (system_.queries == 1) ::Sleep(1550);
  };
  const ULONGLONG start = ::GetTickCount64();
  while (tickStarts.size() < 3 && ::GetTickCount64() - start < 10000) Pump(10);
  ASSERT_EQ(tickStarts.size(), 3u) << "the ticks go on after the busy one";
  // The periods that passed came as one tick: the one after it waits for a period of its own
  // instead of following at once.
  EXPECT_GT(tickStarts[2] - tickStarts[1], Form1->Timer1->Interval() / 10u)
      << "the periods that passed came as one tick";
}

TEST_F(ApplicationTest, TitleComesFromTheExecutableFileName) {
  EXPECT_EQ(application_->Peer().ExecutableFileName(), "toolkit_win32_tests.exe");
  EXPECT_EQ(application_->Title(), "toolkit_win32_tests");
  EXPECT_EQ(WindowText(win32::ApplicationWindow::Current().Handle()), "toolkit_win32_tests");
}

TEST_F(ApplicationTest, TheTaskBarEntryIsTheApplicationWindow) {
  const HWND entry = win32::ApplicationWindow::Current().Handle();
  const HWND form = FormWindow();
  // The entry: a visible, unowned window titled with the application title; the form is owned
  // by it and has no entry of its own.
  EXPECT_TRUE(::IsWindowVisible(entry));
  EXPECT_EQ(::GetWindow(entry, GW_OWNER), nullptr);
  EXPECT_EQ(::GetWindow(form, GW_OWNER), entry);
  EXPECT_EQ(::GetWindowLongW(form, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);

  // Minimising the form minimises the application to its entry; restoring the entry brings the
  // form back with the focus where it was.
  ::SendMessageW(form, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  Pump(50);
  EXPECT_FALSE(::IsWindowVisible(form));
  EXPECT_TRUE(::IsIconic(entry));
  ::SendMessageW(entry, WM_SYSCOMMAND, SC_RESTORE, 0);
  Pump(50);
  EXPECT_TRUE(::IsWindowVisible(form));
  EXPECT_FALSE(::IsIconic(entry));
  EXPECT_EQ(::GetFocus(), HandleOf(Form1->Button1));
  Pump(600);
  EXPECT_GE(system_.queries, 1) << "the ticks went on";
}

TEST_F(ApplicationTest, ASettingsChangeRereadsTheDecimalSeparator) {
  wchar_t saved[8] = {};
  ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved, 8);
  ASSERT_TRUE(::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, L","));
  ::SendMessageW(win32::ApplicationWindow::Current().Handle(), WM_SETTINGCHANGE, 0,
                 reinterpret_cast<LPARAM>(L"intl"));
  Pump(700);
  EXPECT_EQ(WindowText(HandleOf(Form1->total)), "511,484375 Mbytes");
  ::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved);
}

// A form whose construction fails the way a missing timer makes TForm1's fail.
class FailingForm : public TForm {
 public:
  explicit FailingForm(TComponent& owner) : TForm(owner) {
    SetCaption("never shown");
    throw EOutOfResources(kNoTimerText);
  }
};

TEST(StartupFailure, IsReportedInOneBoxAndTheProgramEnds) {
  if (!HasDisplay()) GTEST_SKIP() << "wine needs an X display (DISPLAY) for windows";
  char name[] = "memrelease";
  char* argv[] = {name, nullptr};
  int argc = 1;
  TApplication application(argc, argv);
  FailingForm* form = nullptr;
  int exitCode = -1;
  const std::vector<SeenBox> boxes =
      WatchBoxes([&] { exitCode = RunApplication(application, form); }, 100, nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Not enough timers available.");
  EXPECT_EQ(boxes[0].title, "toolkit_win32_tests");  // the title rule on this file name
  EXPECT_EQ(boxes[0].owner, win32::ApplicationWindow::Current().Handle());
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(form, nullptr);
  EXPECT_EQ(application.MainForm(), nullptr) << "no window was made the main one, none shown";
}

// The start-up show state, seen from a child process started with it.
constexpr wchar_t kChildVariable[] = L"MEMRELEASE_SHOW_STATE_CHILD";
enum ChildResult : DWORD { kHidden = 10, kNormal, kMaximized, kMinimized };

// The child: builds the window, lets Run show it, and exits with what it looks like.
TEST(StartupShowState, Child) {
  if (::GetEnvironmentVariableW(kChildVariable, nullptr, 0) == 0) {
    GTEST_SKIP() << "runs as a child of StartupShowState.OpensTheWindowAsAsked";
  }
  ChildProgram program;
  TApplication& application = program.application;
  DWORD result = kHidden;
  TTimer probe(application);
  probe.SetInterval(300);
  probe.SetOnTimer([&](TObject*) {
    const HWND form = HandleOf(Form1);
    const HWND entry = win32::ApplicationWindow::Current().Handle();
    // Minimised is the application's task-bar entry alone, the main form hidden.
    result = (::IsIconic(entry) && !::IsWindowVisible(form)) ? kMinimized
             : !::IsWindowVisible(form)                      ? kHidden
             : ::IsZoomed(form)                              ? kMaximized
                                                             : kNormal;
    application.Terminate();
  });
  application.Run();
  ::ExitProcess(result);
}

TEST(StartupShowState, OpensTheWindowAsAsked) {
  if (!HasDisplay()) GTEST_SKIP() << "wine needs an X display (DISPLAY) for windows";
  const struct {
    const char* what;
    bool useShowWindow;
    WORD showWindow;
    DWORD expected;
  } cases[] = {
      {"no show state", false, 0, kNormal},
      {"SW_SHOWMAXIMIZED", true, SW_SHOWMAXIMIZED, kMaximized},
      {"SW_SHOWMINNOACTIVE", true, SW_SHOWMINNOACTIVE, kMinimized},
      {"SW_SHOWNORMAL", true, SW_SHOWNORMAL, kNormal},
  };
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  ::SetEnvironmentVariableW(kChildVariable, L"1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (c.useShowWindow) {
      startup.dwFlags = STARTF_USESHOWWINDOW;
      startup.wShowWindow = c.showWindow;
    }
    std::wstring commandLine =
        L"\"" + std::wstring(self) + L"\" --gtest_filter=StartupShowState.Child";
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &process));
    EXPECT_EQ(::WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, c.expected);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  ::SetEnvironmentVariableW(kChildVariable, nullptr);
}

}  // namespace
}  // namespace win32test
