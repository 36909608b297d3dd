// The main window on a 120 pixels-per-inch display: the form font and the controls scale by the
// toolkit's rule while the outer size stays, and scroll bars show what no longer fits.
#include "Win32TestSupport.h"
#include "toolkit/Rules.h"

namespace win32test {
namespace {

constexpr wchar_t kChildVariable[] = L"MEMRELEASE_120DPI_CHILD";

// Sets a DWORD value of the current user's registry for the life of the object.
class ScopedDword {
 public:
  ScopedDword(const wchar_t* key, const wchar_t* name, DWORD value) : name_(name) {
    ::RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                      nullptr);
    DWORD size = sizeof saved_;
    hadValue_ = ::RegQueryValueExW(key_, name_, nullptr, nullptr, reinterpret_cast<BYTE*>(&saved_),
                                   &size) == ERROR_SUCCESS;
    Set(value);
  }
  ~ScopedDword() {
    if (hadValue_) {
      Set(saved_);
    } else {
      ::RegDeleteValueW(key_, name_);
    }
    ::RegCloseKey(key_);
  }

 private:
  void Set(DWORD value) {
    ::RegSetValueExW(key_, name_, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                     sizeof value);
  }
  HKEY key_ = nullptr;
  const wchar_t* name_;
  DWORD saved_ = 0;
  bool hadValue_ = false;
};

int LineHeight(int fontHeight) {
  const HFONT font = ::CreateFontW(fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                   DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                   DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
  const HDC dc = ::GetDC(nullptr);
  const HGDIOBJ old = ::SelectObject(dc, font);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  ::DeleteObject(font);
  return metrics.tmHeight;
}

// The child: a per-monitor DPI aware process (as the manifest makes the program) on a display
// set to 120 pixels per inch.
TEST(Scaling, At120DpiChild) {
  if (::GetEnvironmentVariableW(kChildVariable, nullptr, 0) == 0) {
    GTEST_SKIP() << "runs as a child of Scaling.At120Dpi";
  }
  ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  FakeSystem system;
  char name[] = "memrelease";
  char* argv[] = {name, nullptr};
  int argc = 1;
  TApplication application(argc, argv);
  application.CreateForm(Form1, system.Services());
  Form1->Show();
  Pump(50);
  const HWND form = HandleOf(Form1);
  ASSERT_EQ(Form1->Peer().PixelsPerInch(), 120);
  EXPECT_EQ(Form1->Font().height, -14) << "-11 at 96 dpi";
  const int h = LineHeight(-14);  // the height of "0" in the scaled form font
  RECT outer;
  ::GetWindowRect(form, &outer);
  EXPECT_EQ(outer.right - outer.left, 401) << "the outer size stays";
  EXPECT_EQ(outer.bottom - outer.top, 247);
  const RECT button = ClientRectInParent(HandleOf(Form1->Button1));
  EXPECT_EQ(button.left, MulDivRound(296, h, 13));
  EXPECT_EQ(button.top, MulDivRound(160, h, 13));
  EXPECT_EQ(button.right - button.left, MulDivRound(371, h, 13) - MulDivRound(296, h, 13));
  if (h > 13) {
    EXPECT_NE(::GetWindowLongW(form, GWL_STYLE) & WS_HSCROLL, 0) << "the controls pass the edge";
  }
}

TEST(Scaling, At120Dpi) {
  if (!HasDisplay()) GTEST_SKIP() << "wine needs an X display (DISPLAY) for windows";
  // Wine reads the display resolution from the user's settings when a process starts.
  ScopedDword desktop(L"Control Panel\\Desktop", L"LogPixels", 120);
  ScopedDword fonts(L"Software\\Wine\\Fonts", L"LogPixels", 120);

  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring commandLine =
      L"\"" + std::wstring(self) + L"\" --gtest_filter=Scaling.At120DpiChild";
  ::SetEnvironmentVariableW(kChildVariable, L"1");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const bool started = ::CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &process);
  ::SetEnvironmentVariableW(kChildVariable, nullptr);
  DWORD exitCode = 99;
  if (started) {
    ::WaitForSingleObject(process.hProcess, 30000);
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  ASSERT_TRUE(started);
  EXPECT_EQ(exitCode, 0u) << "the child's failures are in the output above";
}

}  // namespace
}  // namespace win32test
