// The window on a 120 pixels-per-inch display (run with QT_FONT_DPI=120 in a process of its own).
#include <QFontMetrics>
#include <QScrollBar>

#include "tests/toolkit/qt/UiTestSupport.h"

namespace {

TEST_F(Form1Fixture, At120DpiTheControlsScaleAndTheOuterSizeStays) {
  if (WindowOf(Form1)->logicalDpiY() != 120) GTEST_SKIP() << "runs with QT_FONT_DPI=120";
  ShowForm1();
  QWidget* button = WidgetOf(Form1->Button1);
  EXPECT_EQ(button->font().pixelSize(), 14) << "-11 * 120 / 96";
  const int h = QFontMetrics(button->font()).height();
  EXPECT_EQ(h, 16);
  // Edges times 16/13: 296,160 - 371,185 becomes 364,197 - 457,228.
  EXPECT_EQ(button->geometry(), QRect(364, 197, 93, 31));
  // The edit box: edges scaled, height from its font (16 + 8).
  EXPECT_EQ(WidgetOf(Form1->Edit1)->geometry(), QRect(207, 197, 149, 24));
  // Label font: 16 px is 9.6 -> 10 pt at 120 dpi; * 16/13 = 12 pt = 20 px.
  QLabel* label = LabelOf(Form1->StaticText1);
  EXPECT_EQ(label->font().pixelSize(), 20);
  EXPECT_EQ(label->geometry().topLeft(), QPoint(10, 30));
  EXPECT_EQ(label->width(), 6 * 20 + 4);
  QWidget* window = WindowOf(Form1);
  EXPECT_EQ(window->frameGeometry(), QRect(288, 243, 401, 247));
  EXPECT_EQ(OverlappingControls(Form1), "");
  // The button now passes the client area's right edge.
  EXPECT_TRUE(window->findChild<QScrollArea*>()->horizontalScrollBar()->isVisible());
}

}  // namespace
