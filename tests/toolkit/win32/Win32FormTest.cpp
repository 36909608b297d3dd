// The main window over the Win32 backend: what the description builds, colours, keys, focus,
// the default-button look, scroll bars, and the caption of the release action.
#include <array>
#include <cstdint>
#include <vector>

#include "Win32TestSupport.h"

namespace win32test {

namespace {

// Width and line height of text in a font made here, independently of the backend's cache.
SIZE MeasureNatively(const wchar_t* face, int height, const std::string& text) {
  const HFONT font = ::CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                   DEFAULT_PITCH | FF_DONTCARE, face);
  const HDC dc = ::GetDC(nullptr);
  const HGDIOBJ old = ::SelectObject(dc, font);
  const std::wstring wide = win32::Widen(text);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  ::DeleteObject(font);
  return SIZE{size.cx, metrics.tmHeight};
}

COLORREF PixelAt(HWND window, int x, int y) {
  const HDC dc = ::GetDC(window);
  const COLORREF color = ::GetPixel(dc, x, y);
  ::ReleaseDC(window, dc);
  return color;
}

bool ShowsColor(HWND window, COLORREF color) {
  RECT client;
  ::GetClientRect(window, &client);
  const HDC dc = ::GetDC(window);
  bool found = false;
  for (int y = 0; y < client.bottom && !found; ++y) {
    for (int x = 0; x < client.right && !found; ++x) found = ::GetPixel(dc, x, y) == color;
  }
  ::ReleaseDC(window, dc);
  return found;
}

using Form1Test = Form1Fixture;

TEST_F(Form1Test, WindowIsBuiltFromItsDescription) {
  RECT outer;
  ::GetWindowRect(FormWindow(), &outer);
  EXPECT_EQ(outer.left, 288);
  EXPECT_EQ(outer.top, 243);
  EXPECT_EQ(outer.right - outer.left, 401);
  EXPECT_EQ(outer.bottom - outer.top, 247);
  EXPECT_EQ(WindowText(FormWindow()), kForm1Caption);

  const struct {
    const char* name;
    TStaticText* label;
    int left, top;
    const char* text;
  } labels[] = {
      {"StaticText1", Form1->StaticText1, 8, 24, "總記憶體大小"},
      {"StaticText2", Form1->StaticText2, 8, 72, "可用記憶體大小"},
      {"StaticText3", Form1->StaticText3, 8, 120, "剩餘比率"},
      {"canuse", Form1->canuse, 168, 72, "canuse"},
      {"total", Form1->total, 168, 24, "StaticText4"},
      {"surplus", Form1->surplus, 168, 120, "StaticText4"},
      {"StaticText4", Form1->StaticText4, 8, 160, "欲釋放之memory(MB)"},
  };
  for (const auto& row : labels) {
    SCOPED_TRACE(row.name);
    const HWND window = HandleOf(row.label);
    const RECT place = ClientRectInParent(window);
    const SIZE text = MeasureNatively(L"MS Sans Serif", -16, row.text);
    EXPECT_EQ(place.left, row.left);
    EXPECT_EQ(place.top, row.top);
    // Auto-size: the text line as the label draws it, plus 4 pixels each way.
    EXPECT_EQ(place.right - place.left,
              Form1->Peer().MeasureText(row.label->Font(), row.text).width + 4);
    EXPECT_EQ(place.bottom - place.top, text.cy + 4);
    EXPECT_EQ(WindowText(window), row.text);  // the placeholders until the first tick
    EXPECT_EQ((::GetWindowLongW(window, GWL_STYLE) & WS_TABSTOP), 0);
  }

  const SIZE formText = MeasureNatively(L"MS Sans Serif", -11, "0");
  const RECT edit = ClientRectInParent(HandleOf(Form1->Edit1));
  EXPECT_EQ(edit.left, 168);
  EXPECT_EQ(edit.top, 160);
  EXPECT_EQ(edit.right - edit.left, 121);
  EXPECT_EQ(edit.bottom - edit.top, formText.cy + 8);  // its font's line height plus 8
  EXPECT_EQ(WindowText(HandleOf(Form1->Edit1)), "0");
  EXPECT_NE(::GetWindowLongW(HandleOf(Form1->Edit1), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  EXPECT_GT(::SendMessageW(HandleOf(Form1->Edit1), EM_GETLIMITTEXT, 0, 0), 0x7FFF)
      << "no length limit of its own";

  const RECT button = ClientRectInParent(HandleOf(Form1->Button1));
  EXPECT_EQ(button.left, 296);
  EXPECT_EQ(button.top, 160);
  EXPECT_EQ(button.right - button.left, 75);
  EXPECT_EQ(button.bottom - button.top, 25);
  EXPECT_EQ(WindowText(HandleOf(Form1->Button1)), "釋放");

  // Button and edit box use the form font.
  for (const TControl* control :
       {static_cast<TControl*>(Form1->Button1), static_cast<TControl*>(Form1->Edit1)}) {
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(HandleOf(control), WM_GETFONT, 0, 0)),
                 sizeof font, &font);
    EXPECT_EQ(font.lfHeight, -11);
    EXPECT_EQ(std::wstring(font.lfFaceName), L"MS Sans Serif");
  }
}

TEST_F(Form1Test, ColoursAsAPersonSeesThem) {
  ::RedrawWindow(FormWindow(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  const COLORREF teal = RGB(0, 128, 128);
  EXPECT_EQ(PixelAt(FormWindow(), 2, 2), teal);
  const struct {
    const char* name;
    TStaticText* label;
    COLORREF text;
  } labels[] = {
      {"StaticText1", Form1->StaticText1, RGB(0, 255, 0)},
      {"StaticText4", Form1->StaticText4, RGB(0, 255, 0)},
      {"total", Form1->total, RGB(255, 255, 0)},
      {"canuse", Form1->canuse, RGB(255, 255, 0)},
  };
  for (const auto& row : labels) {
    SCOPED_TRACE(row.name);
    const HWND window = HandleOf(row.label);
    RECT client;
    ::GetClientRect(window, &client);
    EXPECT_EQ(PixelAt(window, client.right - 1, client.bottom - 1), teal);
    EXPECT_TRUE(ShowsColor(window, row.text));
  }
  const HWND edit = HandleOf(Form1->Edit1);
  RECT client;
  ::GetClientRect(edit, &client);
  EXPECT_EQ(PixelAt(edit, client.right - 3, client.bottom / 2), ::GetSysColor(COLOR_WINDOW));
}

TEST_F(Form1Test, TicksReplaceThePlaceholders) {
  EXPECT_EQ(WindowText(HandleOf(Form1->total)), "StaticText4");
  Pump(700);
  EXPECT_GE(system_.queries, 1);
  EXPECT_EQ(WindowText(HandleOf(Form1->total)), "511.484375 Mbytes");
  EXPECT_EQ(WindowText(HandleOf(Form1->canuse)), "117.737568855286 Mbytes");
  EXPECT_EQ(WindowText(HandleOf(Form1->surplus)), "23.0188006926479 %");
  // The label grew to the right with its longer text; its left and top stayed.
  const RECT place = ClientRectInParent(HandleOf(Form1->total));
  EXPECT_EQ(place.left, 168);
  EXPECT_EQ(place.top, 24);
  EXPECT_EQ(place.right - place.left,
            Form1->Peer().MeasureText(Form1->total->Font(), "511.484375 Mbytes").width + 4);
  EXPECT_GT(place.right - place.left, 84);
}

bool IsDefaultLook(const TButton* button) {
  return (::GetWindowLongW(HandleOf(button), GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
}

TEST_F(Form1Test, FocusMovesByTheKeys) {
  ASSERT_EQ(::GetFocus(), HandleOf(Form1->Button1)) << "the focus starts on Button1";
  EXPECT_TRUE(IsDefaultLook(Form1->Button1));

  const struct {
    TControl* from;
    WPARAM key;
    bool shift;
    TControl* to;
  } steps[] = {
      {Form1->Button1, VK_TAB, false, Form1->Edit1},
      {Form1->Edit1, VK_TAB, false, Form1->Button1},
      {Form1->Button1, VK_TAB, true, Form1->Edit1},
      {Form1->Edit1, VK_LEFT, false, Form1->Edit1},  // the caret's, not the focus's
      {Form1->Edit1, VK_TAB, true, Form1->Button1},
      {Form1->Button1, VK_RIGHT, false, Form1->Edit1},
      {Form1->Edit1, VK_TAB, false, Form1->Button1},
      {Form1->Button1, VK_DOWN, false, Form1->Edit1},
      {Form1->Edit1, VK_TAB, false, Form1->Button1},
      {Form1->Button1, VK_LEFT, false, Form1->StaticText4},
      {Form1->StaticText4, VK_UP, false, Form1->surplus},
      {Form1->surplus, VK_LEFT, false, Form1->total},
      {Form1->total, VK_RIGHT, false, Form1->surplus},
      {Form1->surplus, VK_DOWN, false, Form1->StaticText4},
      {Form1->StaticText4, VK_RETURN, false, Form1->StaticText4},
      {Form1->StaticText4, VK_SPACE, false, Form1->StaticText4},
      {Form1->StaticText4, VK_ESCAPE, false, Form1->StaticText4},
      {Form1->StaticText4, VK_TAB, false, Form1->Button1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.from->Name() + " key " + std::to_string(step.key) +
                 (step.shift ? " with Shift" : ""));
    ASSERT_EQ(::GetFocus(), HandleOf(step.from));
    PressKey(HandleOf(step.from), step.key, step.shift);
    EXPECT_EQ(::GetFocus(), HandleOf(step.to));
    // The heavy frame follows the focus.
    EXPECT_EQ(IsDefaultLook(Form1->Button1), step.to == Form1->Button1);
    if (step.to == Form1->Edit1 && step.key != VK_LEFT) {
      DWORD start = 1, end = 0;
      ::SendMessageW(HandleOf(Form1->Edit1), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
      EXPECT_EQ(start, 0u);
      EXPECT_EQ(end, 1u) << "got by keyboard: the whole text is selected";
    }
  }
  EXPECT_TRUE(system_.claims.empty()) << "no key above clicks";
  EXPECT_EQ(WindowText(FormWindow()), kForm1Caption);
}

TEST_F(Form1Test, EnterAndSpaceClickOnlyOnTheButton) {
  const struct {
    const char* what;
    TControl* target;
    WPARAM key;
    bool shift, ctrl;
    bool clicks;
  } cases[] = {
      {"Enter on Button1", Form1->Button1, VK_RETURN, false, false, true},
      {"Space on Button1", Form1->Button1, VK_SPACE, false, false, true},
      {"Shift+Enter on Button1", Form1->Button1, VK_RETURN, true, false, false},
      {"Ctrl+Enter on Button1", Form1->Button1, VK_RETURN, false, true, false},
      {"Enter on Edit1", Form1->Edit1, VK_RETURN, false, false, false},
      {"Escape on Button1", Form1->Button1, VK_ESCAPE, false, false, false},
  };
  // The title bar as the window shows it while the block is touched.
  std::vector<std::string> titlesWhileTouching;
  system_.duringTouch = [&] { titlesWhileTouching.push_back(WindowText(HandleOf(Form1))); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    system_.claims.clear();
    titlesWhileTouching.clear();
    Form1->SetCaption(kForm1Caption);
    c.target->SetFocus();
    PressKey(HandleOf(c.target), c.key, c.shift, c.ctrl);
    if (c.clicks) {
      EXPECT_EQ(system_.claims, std::vector<std::uint64_t>{0}) << "the text 0: a 0-byte block";
      // The title bar showed the first caption while the block was touched, without the loop.
      EXPECT_EQ(titlesWhileTouching, std::vector<std::string>{kReleasingCaption});
      EXPECT_EQ(WindowText(FormWindow()), kReleasedCaption);
    } else {
      EXPECT_TRUE(system_.claims.empty());
      EXPECT_EQ(WindowText(FormWindow()), kForm1Caption);
    }
  }
}

TEST_F(Form1Test, SpaceClicksWhenReleased) {
  const HWND button = HandleOf(Form1->Button1);
  ::SendMessageW(button, WM_KEYDOWN, VK_SPACE, 1);
  EXPECT_TRUE(system_.claims.empty());
  EXPECT_NE(::SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED, 0) << "drawn pushed in";
  ::SendMessageW(button, WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0000001u));
  EXPECT_EQ(system_.claims.size(), 1u);
  EXPECT_EQ(::SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
}

// Posts a key's messages to the window that has the focus and runs the loop, so that they are
// translated (WM_CHAR) as typed keys are.
void PostKey(UINT message, WPARAM virtualKey, LPARAM flags) {
  ::PostMessageW(::GetFocus(), message, virtualKey, flags);
  Pump(20);
}
constexpr LPARAM kFirstPress = 1;
constexpr LPARAM kRepeat = 0x40000001;  // bit 30: the key was down before
constexpr LPARAM kRelease = static_cast<LPARAM>(0xC0000001u);

// A held key comes as one first WM_KEYDOWN, repeats with the repeat bit, and one WM_KEYUP.
// Space clicks once per hold, at the release; Enter at every press, repeats included.
TEST_F(Form1Test, HeldKeysOnTheButton) {
  const struct {
    const char* what;
    WPARAM key;
    int repeats;
    std::size_t clicksBeforeRelease, clicksAfterRelease;
  } holds[] = {
      {"Space held", VK_SPACE, 6, 0, 1},
      {"Enter held", VK_RETURN, 3, 4, 4},
      {"Space tapped", VK_SPACE, 0, 0, 1},
  };
  for (const auto& hold : holds) {
    SCOPED_TRACE(hold.what);
    system_.claims.clear();
    Form1->Button1->SetFocus();
    PostKey(WM_KEYDOWN, hold.key, kFirstPress);
    for (int i = 0; i < hold.repeats; ++i) PostKey(WM_KEYDOWN, hold.key, kRepeat);
    EXPECT_EQ(system_.claims.size(), hold.clicksBeforeRelease);
    PostKey(WM_KEYUP, hold.key, kRelease);
    EXPECT_EQ(system_.claims.size(), hold.clicksAfterRelease);
    EXPECT_EQ(::GetFocus(), HandleOf(Form1->Button1));
  }
}

// In the edit box the arrows move the caret: Up like Left, Down like Right, each collapsing the
// selection that Tab made, so that typing no longer replaces the text.
TEST_F(Form1Test, ArrowsMoveTheCaretInTheEditBox) {
  const struct {
    WPARAM key;
    const char* typed;
  } cases[] = {
      {VK_UP, "x0"},
      {VK_DOWN, "0x"},
      {VK_LEFT, "x0"},
      {VK_RIGHT, "0x"},
  };
  const HWND edit = HandleOf(Form1->Edit1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Form1->Edit1->SetText("0");
    Form1->Button1->SetFocus();
    PostKey(WM_KEYDOWN, VK_TAB, kFirstPress);
    PostKey(WM_KEYUP, VK_TAB, kRelease);
    ASSERT_EQ(::GetFocus(), edit);
    DWORD start = 1, end = 0;
    ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    ASSERT_EQ(end - start, 1u) << "Tab selected the 0";
    PostKey(WM_KEYDOWN, c.key, kFirstPress);
    PostKey(WM_KEYUP, c.key, kRelease);
    ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, end) << "nothing selected";
    EXPECT_EQ(::GetFocus(), edit) << "the focus stays";
    PostKey(WM_KEYDOWN, 'X', kFirstPress);
    PostKey(WM_KEYUP, 'X', kRelease);
    EXPECT_EQ(Form1->Edit1->Text(), c.typed);
  }
}

TEST_F(Form1Test, AClickOnTheEditBoxPlacesTheCaret) {
  const HWND edit = HandleOf(Form1->Edit1);
  ::SendMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 5));
  ::SendMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(60, 5));
  EXPECT_EQ(::GetFocus(), edit);
  DWORD start = 0, end = 0;
  ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, end) << "nothing selected";
  EXPECT_FALSE(IsDefaultLook(Form1->Button1));
}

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

TEST_F(Form1Test, ScrollBarsAppearWhenTheControlsDoNotFit) {
  const HWND form = FormWindow();
  const HWND button = HandleOf(Form1->Button1);
  auto bars = [form] { return ::GetWindowLongW(form, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL); };
  EXPECT_EQ(bars(), 0);

  ::SetWindowPos(form, nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
  Pump(50);
  EXPECT_EQ(bars(), WS_HSCROLL | WS_VSCROLL);
  ::SendMessageW(form, WM_HSCROLL, SB_BOTTOM, 0);
  ::SendMessageW(form, WM_VSCROLL, SB_BOTTOM, 0);
  const int x = ::GetScrollPos(form, SB_HORZ);
  const int y = ::GetScrollPos(form, SB_VERT);
  EXPECT_GT(x, 0);
  EXPECT_GT(y, 0);
  RECT place = ClientRectInParent(button);
  EXPECT_EQ(place.left, 296 - x);
  EXPECT_EQ(place.top, 160 - y);
  // Scrolled to the end, the button's right and the edit box's bottom are in view.
  RECT client;
  ::GetClientRect(form, &client);
  EXPECT_LE(place.right, client.right);

  ::SetWindowPos(form, nullptr, 0, 0, 401, 247, SWP_NOMOVE | SWP_NOZORDER);
  Pump(50);
  EXPECT_EQ(bars(), 0);
  place = ClientRectInParent(button);
  EXPECT_EQ(place.left, 296);
  EXPECT_EQ(place.top, 160);

  ::ShowWindow(form, SW_MAXIMIZE);
  Pump(50);
  EXPECT_EQ(bars(), 0);
  place = ClientRectInParent(button);
  EXPECT_EQ(place.left, 296) << "maximised, the controls stay at the top left";
  EXPECT_EQ(place.top, 160);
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
  ASSERT_EQ(ClientRectInParent(HandleOf(Form1->Edit1)).left, 168) << "scrolled back to the origin";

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

}  // namespace
}  // namespace win32test
