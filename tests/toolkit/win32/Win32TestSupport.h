// What the tests of the Win32 backend share: the real application object
// and main window under wine, and ways to reach their windows, pump messages and send keys.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "os/Locale.h"
#include "tests/support/FakeSystem.h"
#include "tests/toolkit/window/WindowChecks.h"
#include "toolkit/Application.h"
#include "toolkit/win32/Win32Backend.h"
#include "ui/Unit1.h"

namespace win32test {

inline HWND HandleOf(const TControl* control) {
  return static_cast<HWND>(control->Peer().NativeHandle());
}
inline HWND HandleOf(const TForm* form) { return static_cast<HWND>(form->Peer().NativeHandle()); }

// Runs the thread's messages until none has come for quietMilliseconds (at most
// limitMilliseconds), as the loop would: a window just shown has then settled, however slow the
// machine (under an emulated CPU its layout takes many times what it takes here).
inline void PumpUntilQuiet(DWORD quietMilliseconds = 100, DWORD limitMilliseconds = 10000) {
  const ULONGLONG end = ::GetTickCount64() + limitMilliseconds;
  ULONGLONG lastMessage = ::GetTickCount64();
  while (::GetTickCount64() < end && ::GetTickCount64() - lastMessage < quietMilliseconds) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
      lastMessage = ::GetTickCount64();
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// Runs the thread's messages for the given time, as the loop would.
inline void Pump(DWORD milliseconds) {
  const ULONGLONG end = ::GetTickCount64() + milliseconds;
  do {
    MSG message;
    while (::GetTickCount64() < end && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  } while (::GetTickCount64() < end);
}

// A key press and release as the control's window gets them, with Shift/Ctrl/Alt held as given.
inline void PressKey(HWND window, WPARAM virtualKey, bool shift = false, bool ctrl = false) {
  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  keys[VK_CONTROL] = ctrl ? 0x80 : 0;
  ::SetKeyboardState(keys);
  ::SendMessageW(window, WM_KEYDOWN, virtualKey, 1);
  ::SendMessageW(window, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
  keys[VK_SHIFT] = keys[VK_CONTROL] = 0;
  ::SetKeyboardState(keys);
}

// The place of a child window in its parent's client area.
inline RECT ClientRectInParent(HWND child) {
  RECT rect;
  ::GetWindowRect(child, &rect);
  ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The pixels of a window's client area as its device context holds them (what the screen shows
// once the window system has taken them), in rows of 0x00RRGGBB.
inline std::vector<std::uint32_t> ClientPixels(HWND window) {
  RECT client;
  ::GetClientRect(window, &client);
  const HDC dc = ::GetDC(window);
  const HDC memory = ::CreateCompatibleDC(dc);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = client.right;
  info.bmiHeader.biHeight = -client.bottom;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const HBITMAP bitmap = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  ::GdiFlush();
  const auto* first = static_cast<const std::uint32_t*>(bits);
  std::vector<std::uint32_t> pixels(first, first + client.right * client.bottom);
  for (std::uint32_t& pixel : pixels) pixel &= 0xFFFFFFu;  // the byte above is not a colour
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(window, dc);
  return pixels;
}

inline std::string WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return win32::Narrow(text);
}

// A control's place and size in the window description (for 96 pixels per inch).
inline TRect Described(const std::string& name) { return Row(name).bounds; }

inline bool HasDisplay() { return ::GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0; }

// The real application object and TForm1 on fake services, shown as the loop would show it.
class Form1Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "wine needs an X display (DISPLAY) for windows";
    application_ = std::make_unique<TApplication>(argc_, argv_);
    // The user locale's separator, which a test changes.
    system_.decimalSeparator = [] { return UserDecimalSeparator(); };
    application_->CreateForm(Form1, system_.Services());
    Form1->Show();
    Pump(50);
  }
  void TearDown() override {
    application_.reset();
    Form1 = nullptr;  // the form went with the application
  }

  HWND FormWindow() const { return HandleOf(Form1); }

  FakeSystem system_;
  char name_[32] = "toolkit_win32_tests";
  char* argv_[2] = {name_, nullptr};
  int argc_ = 1;
  std::unique_ptr<TApplication> application_;
};

// The real application object and TForm1 on a fake machine, built in a test that runs as a
// child process of its own (a start-up show state, a display resolution).
struct ChildProgram {
  ChildProgram() { application.CreateForm(Form1, system.Services()); }

  FakeSystem system;
  char name[16] = "memrelease";
  char* argv[2] = {name, nullptr};
  int argc = 1;
  TApplication application{argc, argv};
};

// The window driver over the Form1 that a test built itself (a child process's ChildProgram).
std::unique_ptr<WindowDriver> DriverOfForm1(FakeSystem& system);

// One report box as the user saw it, read from the box's own windows.
struct SeenBox {
  std::string title;
  std::string text;
  HWND owner = nullptr;
  bool formEnabled = true;
  int ticksWhileOpen = 0;
  std::vector<std::string> buttons;  // the texts of its buttons
  HICON icon = nullptr;              // the icon it shows, if any
  LONG style = 0;
};

// Watches for report boxes while `action` runs: reads each box, keeps it open for `keepOpen`
// milliseconds (so that timer ticks can come behind it), runs `beforeClose` once, then presses
// the box's OK button.
std::vector<SeenBox> WatchBoxes(const std::function<void()>& action, DWORD keepOpen,
                                const FakeSystem* system, std::function<void()> beforeClose = {});

}  // namespace win32test
