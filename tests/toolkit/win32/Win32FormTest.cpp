// The main window over the Win32 backend, where only Win32 can tell: the system's controls, the
// ground as painted, scrolling and the pixels after it. What every backend shares is in
// ../window/WindowBehaviourTest.cpp.
#include <array>
#include <cstdint>
#include <vector>

#include "Win32TestSupport.h"

namespace win32test {

namespace {

COLORREF PixelAt(HWND window, int x, int y) {
  const HDC dc = ::GetDC(window);
  const COLORREF color = ::GetPixel(dc, x, y);
  ::ReleaseDC(window, dc);
  return color;
}

using Form1Test = Form1Fixture;

// What the description leaves at its defaults, as the system's controls take it: the edit box
// sunken, without a length limit of its own, in the system's window colour; the button and the
// edit box in the form font's face; no label a tab stop. (What the description sets is checked on
// every backend in WindowBehaviourTest.cpp.)
TEST_F(Form1Test, TheSystemsControlsTakeTheDefaultsTheDescriptionLeaves) {
  const HWND edit = HandleOf(Form1->Edit1);
  EXPECT_NE(::GetWindowLongW(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  EXPECT_GT(::SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 0x7FFF) << "no length limit of its own";
  ::RedrawWindow(FormWindow(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  EXPECT_EQ(PixelAt(FormWindow(), 2, 2), RGB(0, 128, 128)) << "the window's ground";
  RECT client;
  ::GetClientRect(edit, &client);
  EXPECT_EQ(PixelAt(edit, client.right - 3, client.bottom / 2), ::GetSysColor(COLOR_WINDOW));

  for (const TControl* control :
       {static_cast<TControl*>(Form1->Button1), static_cast<TControl*>(Form1->Edit1)}) {
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(HandleOf(control), WM_GETFONT, 0, 0)),
                 sizeof font, &font);
    EXPECT_EQ(std::wstring(font.lfFaceName), L"MS Sans Serif") << control->Name();
  }
  for (const Form1Component& row : Form1Window().components) {
    if (!row.IsLabel()) continue;
    const HWND label = HandleOf(Form1->*std::get<Form1Component::Label>(row.member));
    EXPECT_EQ((::GetWindowLongW(label, GWL_STYLE) & WS_TABSTOP), 0) << row.name;
  }
}

// Scrolled to the end, the controls move with the content and the button's right edge comes in
// view; at the window's own size again, and maximised, they stand at their places. (The scroll
// bars themselves on every backend: WindowBehaviourTest.cpp.)
TEST_F(Form1Test, ScrollingMovesTheControlsAndMaximisingBringsThemBack) {
  const HWND form = FormWindow();
  const HWND button = HandleOf(Form1->Button1);
  const TRect designed = Described("Button1");
  ::SetWindowPos(form, nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
  Pump(50);
  ::SendMessageW(form, WM_HSCROLL, SB_BOTTOM, 0);
  ::SendMessageW(form, WM_VSCROLL, SB_BOTTOM, 0);
  const int x = ::GetScrollPos(form, SB_HORZ);
  const int y = ::GetScrollPos(form, SB_VERT);
  EXPECT_GT(x, 0);
  EXPECT_GT(y, 0);
  RECT place = ClientRectInParent(button);
  EXPECT_EQ(place.left, designed.left - x);
  EXPECT_EQ(place.top, designed.top - y);
  RECT client;
  ::GetClientRect(form, &client);
  EXPECT_LE(place.right, client.right);

  ::SetWindowPos(form, nullptr, 0, 0, Form1Window().bounds.width, Form1Window().bounds.height,
                 SWP_NOMOVE | SWP_NOZORDER);
  Pump(50);
  place = ClientRectInParent(button);
  EXPECT_EQ(place.left, designed.left);
  EXPECT_EQ(place.top, designed.top);

  ::ShowWindow(form, SW_MAXIMIZE);
  Pump(50);
  EXPECT_EQ(::GetWindowLongW(form, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0);
  place = ClientRectInParent(button);
  EXPECT_EQ(place.left, designed.left) << "maximised, the controls stay at the top left";
  EXPECT_EQ(place.top, designed.top);
}

// Scrolled and then maximised, every control shows what it shows when drawn afresh: nothing of
// the pixels that stood at its place before the move.
TEST_F(Form1Test, ScrollingThenMaximisingLeavesNoStalePixels) {
  const HWND form = FormWindow();
  ::SetWindowPos(form, nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
  Pump(100);
  ::SendMessageW(form, WM_HSCROLL, SB_BOTTOM, 0);
  ::SendMessageW(form, WM_VSCROLL, SB_BOTTOM, 0);
  Pump(100);
  ::SendMessageW(form, WM_HSCROLL, SB_LINEUP, 0);
  Pump(100);
  ::ShowWindow(form, SW_MAXIMIZE);
  Pump(300);
  ASSERT_EQ(ClientRectInParent(HandleOf(Form1->Edit1)).left, Described("Edit1").left)
      << "scrolled back to the origin";

  const TControl* controls[] = {Form1->Edit1, Form1->Button1, Form1->StaticText4, Form1->total};
  std::vector<std::vector<std::uint32_t>> seen;
  for (const TControl* control : controls) seen.push_back(ClientPixels(HandleOf(control)));
  ::RedrawWindow(form, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump(100);
  for (std::size_t i = 0; i < std::size(controls); ++i) {
    SCOPED_TRACE(controls[i]->Name());
    const std::vector<std::uint32_t> fresh = ClientPixels(HandleOf(controls[i]));
    ASSERT_EQ(seen[i].size(), fresh.size());
    std::size_t differing = 0;
    for (std::size_t p = 0; p < fresh.size(); ++p) differing += seen[i][p] != fresh[p];
    EXPECT_EQ(differing, 0u) << "pixels that differ from a fresh drawing";
  }
}

bool IsDefaultLook(const TButton* button) {
  return (::GetWindowLongW(HandleOf(button), GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
}

// Posts a key's messages to the window that has the focus and runs the loop, so that they are
// translated (WM_CHAR) as typed keys are.
void PostKey(UINT message, WPARAM virtualKey, LPARAM flags) {
  ::PostMessageW(::GetFocus(), message, virtualKey, flags);
  Pump(20);
}
constexpr LPARAM kFirstPress = 1;
constexpr LPARAM kRelease = static_cast<LPARAM>(0xC0000001u);

// A click on the edit box, Tab to the button, and a second click on the edit box within the
// double-click time: the second press arrives as a double click, on which the system's edit box
// takes no focus of its own. The press still gives it the focus, by the mouse (no select-all).
TEST_F(Form1Test, TheSecondPressOfADoubleClickGivesTheFocusToo) {
  const HWND edit = HandleOf(Form1->Edit1);
  ::SendMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(110, 5));
  ::SendMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(110, 5));
  ASSERT_EQ(::GetFocus(), edit);
  PostKey(WM_KEYDOWN, VK_TAB, kFirstPress);
  PostKey(WM_KEYUP, VK_TAB, kRelease);
  ASSERT_EQ(::GetFocus(), HandleOf(Form1->Button1));
  ::SendMessageW(edit, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(110, 5));
  ::SendMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(110, 5));
  EXPECT_EQ(::GetFocus(), edit);
  EXPECT_EQ(Form1->ActiveControl(), Form1->Edit1);
  EXPECT_FALSE(IsDefaultLook(Form1->Button1)) << "the button is no longer the default";
  PostKey(WM_KEYDOWN, '7', kFirstPress);
  PostKey(WM_KEYUP, '7', kRelease);
  EXPECT_EQ(Form1->Edit1->Text(), "7") << "typing replaces the word the double click selected";
}

}  // namespace
}  // namespace win32test
