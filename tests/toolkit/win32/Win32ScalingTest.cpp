// The main window on a 120 pixels-per-inch display: the form font and the controls scale by the
// toolkit's rule while the outer size stays, and scroll bars show what no longer fits.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Win32TestSupport.h"

namespace win32test {
namespace {

constexpr wchar_t kChildVariable[] = L"MEMRELEASE_120DPI_CHILD";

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

// A per-monitor DPI aware process (as the manifest makes the program) on a display set to 120
// pixels per inch: run by the test Scaling.At120Dpi (CMakeLists.txt) in a wine prefix at 120 dpi.
TEST(Scaling, At120DpiChild) {
  if (::GetEnvironmentVariableW(kChildVariable, nullptr, 0) == 0) {
    GTEST_SKIP() << "runs as the test Scaling.At120Dpi, in a prefix at 120 dpi";
  }
  ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  ChildProgram program;
  // The window as it is first shown, before the first tick: the figures' texts are wider than the
  // placeholders, and at 120 dpi with the stored outer size they pass the client area's edge. On a
  // slow machine (an emulated CPU) the first tick would otherwise come before the measurements.
  const HeldTick held;
  Form1->Show();
  PumpUntilQuiet();
  const HWND form = HandleOf(Form1);
  ASSERT_EQ(Form1->Peer().PixelsPerInch(), 120);
  EXPECT_EQ(Form1->Font().height, -14) << "-11 at 96 dpi";
  EXPECT_EQ(LineHeight(-14), 16) << "the height of \"0\" in the scaled form font, 13 at 96 dpi";
  RECT outer;
  ::GetWindowRect(form, &outer);
  EXPECT_EQ(outer.right - outer.left, Form1Window().bounds.width) << "the outer size stays";
  EXPECT_EQ(outer.bottom - outer.top, Form1Window().bounds.height);
  const RECT button = ClientRectInParent(HandleOf(Form1->Button1));
  // The stored place times 16/13, rounded.
  EXPECT_EQ(button.left, 364);
  EXPECT_EQ(button.top, 197);
  EXPECT_EQ(button.right - button.left, 93);
  EXPECT_NE(::GetWindowLongW(form, GWL_STYLE) & WS_HSCROLL, 0) << "the controls pass the edge";
  // The labels as a person reads them: each one in view fitting its text (the amount row lies
  // beyond the client area's bottom here), each row on one line, no two controls over each other.
  const std::unique_ptr<WindowDriver> window = DriverOfForm1(program.system);
  RECT client;
  ::GetClientRect(form, &client);
  int inView = 0;
  for (const Form1Component& row : Form1Window().components) {
    if (!row.IsLabel()) continue;
    const TRect place = window->RectOf(row.name);
    if (place.Right() <= client.right && place.Bottom() <= client.bottom) {
      ExpectLabelFitsItsText(*window, row);
      ++inView;
    }
  }
  EXPECT_EQ(inView, 6) << "the three rows";
  ExpectRowsOnOneLine(*window);
  EXPECT_EQ(OverlappingControls(*window), "");
}

int FontHeightOf(HWND control) {
  LOGFONTW font{};
  ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font,
               &font);
  return font.lfHeight;
}

using DpiChangeTest = Form1Fixture;

// Moved to a monitor of another resolution, the window scales by its own rule for that
// resolution and takes the place Windows suggests; moved back, it is as built. The places are
// the stored ones times H/13, rounded, where H is the height of "0" in the form font (13 at
// 96 dpi); the label font is scaled likewise, in whole points.
TEST_F(DpiChangeTest, WindowScalesAnewAndTakesTheSuggestedPlace) {
  const HWND form = FormWindow();
  const struct {
    int dpi;
    RECT suggested;
    int formFont;
    int h;  // the height of "0" in the form font
    int labelFont;
    RECT button;
    int editLeft, editRight;
    POINT label;  // StaticText1's top left
  } moves[] = {
      {120,
       {300, 200, 300 + 501, 200 + 309},
       -14,
       16,
       -20,
       {364, 197, 457, 228},
       207,
       356,
       {10, 30}},
      {96, {288, 243, 288 + 401, 243 + 247}, -11, 13, -16, {296, 160, 371, 185}, 168, 289, {8, 24}},
      {144, {100, 50, 100 + 602, 50 + 371}, -17, 20, -24, {455, 246, 571, 285}, 258, 445, {12, 37}},
      {192, {0, 0, 802, 494}, -22, 25, -32, {569, 308, 713, 356}, 323, 556, {15, 46}},
  };
  for (const auto& move : moves) {
    SCOPED_TRACE(move.dpi);
    RECT suggested = move.suggested;
    ::SendMessageW(form, WM_DPICHANGED, MAKEWPARAM(move.dpi, move.dpi),
                   reinterpret_cast<LPARAM>(&suggested));
    Pump(50);
    EXPECT_EQ(Form1->Peer().PixelsPerInch(), move.dpi);
    RECT outer;
    ::GetWindowRect(form, &outer);
    EXPECT_EQ(outer.left, move.suggested.left);
    EXPECT_EQ(outer.top, move.suggested.top);
    EXPECT_EQ(outer.right, move.suggested.right);
    EXPECT_EQ(outer.bottom, move.suggested.bottom);

    EXPECT_EQ(Form1->Font().height, move.formFont);
    EXPECT_EQ(FontHeightOf(HandleOf(Form1->Edit1)), move.formFont);
    EXPECT_EQ(FontHeightOf(HandleOf(Form1->Button1)), move.formFont);
    EXPECT_EQ(LineHeight(move.formFont), move.h);
    EXPECT_EQ(Form1->StaticText1->Font().height, move.labelFont);
    const RECT button = ClientRectInParent(HandleOf(Form1->Button1));
    EXPECT_EQ(button.left, move.button.left);
    EXPECT_EQ(button.top, move.button.top);
    EXPECT_EQ(button.right, move.button.right);
    EXPECT_EQ(button.bottom, move.button.bottom);
    const RECT edit = ClientRectInParent(HandleOf(Form1->Edit1));
    EXPECT_EQ(edit.left, move.editLeft);
    EXPECT_EQ(edit.right, move.editRight);
    EXPECT_EQ(edit.bottom - edit.top, move.h + 8) << "its font's line height plus 8";
    const RECT label = ClientRectInParent(HandleOf(Form1->StaticText1));
    EXPECT_EQ(label.left, move.label.x);
    EXPECT_EQ(label.top, move.label.y);
    EXPECT_EQ(label.bottom - label.top, LineHeight(move.labelFont) + 4) << "auto-sized";
    // Scroll bars exactly where the scaled controls pass the client area.
    RECT client;
    ::GetClientRect(form, &client);
    const bool barsShown = (::GetWindowLongW(form, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL)) != 0;
    EXPECT_EQ(barsShown, button.right > client.right || button.bottom > client.bottom);
    // The edit box and the button are drawn whole: where the amount label's box reaches under
    // them (at 192 dpi), none of its teal ground shows inside them once everything is painted.
    // Then the label alone, as when only it is repainted (uncovered, or its text set).
    ::RedrawWindow(form, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ::RedrawWindow(HandleOf(Form1->StaticText4), nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    Pump(50);
    const Picture shown{client.right, client.bottom, ClientPixels(form)};
    const RECT firstLabel = ClientRectInParent(HandleOf(Form1->StaticText1));
    EXPECT_GT(
        LabelGroundPixelsIn(shown,
                            {firstLabel.left, firstLabel.top, firstLabel.right - firstLabel.left,
                             firstLabel.bottom - firstLabel.top},
                            2),
        0)
        << "the picture shows the labels' ground where it should";
    for (TControl* control :
         {static_cast<TControl*>(Form1->Edit1), static_cast<TControl*>(Form1->Button1)}) {
      const RECT r = ClientRectInParent(HandleOf(control));
      EXPECT_EQ(LabelGroundPixelsIn(shown, {r.left, r.top, r.right - r.left, r.bottom - r.top}, 2),
                0)
          << control->Name() << ": a label painted over it";
    }
  }
}

}  // namespace
}  // namespace win32test
