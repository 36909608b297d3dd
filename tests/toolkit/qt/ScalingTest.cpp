// The window on a 120 pixels-per-inch display (run with QT_FONT_DPI=120 in a process of its own).
#include <QFontMetrics>
#include <QScrollBar>
#include <QtMath>
#include <cstdlib>

#include "tests/toolkit/qt/UiTestSupport.h"
#include "tests/toolkit/window/WindowChecks.h"

namespace {

// The window's outer place and size as the description gives them: the outer size stays on
// every display.
QRect OuterBoundsAsBuilt() {
  const TRect bounds = Form1Window().bounds;
  return QRect(bounds.left, bounds.top, bounds.width, bounds.height);
}

TEST_F(Form1Fixture, At120DpiTheControlsScaleAndTheOuterSizeStays) {
  if (WindowOf(Form1)->logicalDpiY() != 120) GTEST_SKIP() << "runs with QT_FONT_DPI=120";
  window->Show();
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
  QWidget* mainWindow = WindowOf(Form1);
  EXPECT_EQ(mainWindow->frameGeometry(), OuterBoundsAsBuilt());
  // The labels as a person reads them: each fitting its text, each row on one line, no two
  // controls over each other.
  for (const Form1Component& row : Form1Window().components) {
    if (row.IsLabel()) ExpectLabelFitsItsText(*window, row);
  }
  ExpectRowsOnOneLine(*window);
  EXPECT_EQ(OverlappingControls(*window), "");
  // The button now passes the client area's right edge.
  EXPECT_TRUE(mainWindow->findChild<QScrollArea*>()->horizontalScrollBar()->isVisible());
}

}  // namespace

namespace {

// Whatever way the user scales Qt programs, as CTest runs this binary once per way (the
// environment is read before QApplication exists, so one process each): what Qt reports,
// where the controls are and that nothing paints over the edit box and the button.
struct ScalingCase {
  const char* qtScaleFactor;         // QT_SCALE_FACTOR, "" for unset
  const char* qtScreenScaleFactors;  // QT_SCREEN_SCALE_FACTORS
  const char* qtFontDpi;             // QT_FONT_DPI (as Xft.dpi on X11)
  int reportedDpi;                   // Qt's logicalDpiY
  double ratio;                      // Qt's device pixel ratio
  QRect button;                      // in Qt's units
  QRect edit;
  int labelPixels;  // the label font's em
  bool scrollBars;  // whether the controls pass the client area
};

// The places at 120, 144 and 192 dpi are the rules' (edges times H/13 for the height H of "0" in
// the scaled form font, 16, 20 and 25 px; the edit box's height H + 8; the label font 12 pt
// turned into points at the resolution, scaled by H/13 in whole points), within 1 px.
// clang-format off
const ScalingCase kScalingCases[] = {
    // QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS, QT_FONT_DPI  reported ratio  button  edit  label px  scroll bars
    {"2", "",    "96",  96,  2.0, {296, 160, 75, 25},  {168, 160, 121, 21}, 16, false},
    {"",  "2",   "96",  48,  2.0, {296, 160, 75, 25},  {168, 160, 121, 21}, 16, false},
    {"",  "1.5", "144", 96,  1.5, {296, 160, 75, 25},  {168, 160, 121, 21}, 16, false},
    {"",  "",    "120", 120, 1.0, {364, 197, 93, 31},  {207, 197, 149, 24}, 20, true},
    {"",  "",    "144", 144, 1.0, {455, 246, 116, 39}, {258, 246, 187, 28}, 24, true},
    {"",  "",    "192", 192, 1.0, {569, 308, 144, 48}, {323, 308, 233, 33}, 32, true},
};
// clang-format on

const ScalingCase* CurrentCase() {
  const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
  const QByteArray screens = qgetenv("QT_SCREEN_SCALE_FACTORS");
  const QByteArray dpi = qgetenv("QT_FONT_DPI");
  for (const ScalingCase& c : kScalingCases) {
    if (scale == c.qtScaleFactor && screens == c.qtScreenScaleFactors && dpi == c.qtFontDpi)
      return &c;
  }
  return nullptr;
}

// The pixels of the labels' ground that a control shows inside its frame (2 px, where the style
// rounds corners and shades edges onto the ground), in the window as drawn, in device pixels.
int LabelGroundPixelsIn(QWidget* control) {
  QWidget* window = control->window();
  const QImage image = window->grab().toImage();
  const Picture picture = PictureOfImage(image);
  const qreal ratio = image.devicePixelRatio();
  const QRect r = QRect(control->mapTo(window, QPoint(0, 0)) * ratio, control->size() * ratio);
  return LabelGroundPixelsIn(picture, TRect{r.left(), r.top(), r.width(), r.height()},
                             qCeil(2 * ratio));
}

TEST_F(Form1Fixture, ScalingCases) {
  const ScalingCase* c = CurrentCase();
  if (c == nullptr) GTEST_SKIP() << "runs once for each way of scaling (see CMakeLists.txt)";
  window->Show();
  RunLoopFor(700);  // the first tick: the value labels take their widths
  QWidget* mainWindow = WindowOf(Form1);
  EXPECT_EQ(mainWindow->logicalDpiY(), c->reportedDpi);
  EXPECT_DOUBLE_EQ(mainWindow->devicePixelRatioF(), c->ratio);
  auto near = [](QRect a, QRect b) {
    return std::abs(a.left() - b.left()) <= 1 && std::abs(a.top() - b.top()) <= 1 &&
           std::abs(a.right() - b.right()) <= 1 && std::abs(a.bottom() - b.bottom()) <= 1;
  };
  EXPECT_PRED2(near, WidgetOf(Form1->Button1)->geometry(), c->button);
  EXPECT_PRED2(near, WidgetOf(Form1->Edit1)->geometry(), c->edit);
  EXPECT_EQ(LabelOf(Form1->StaticText1)->font().pixelSize(), c->labelPixels);
  EXPECT_EQ(mainWindow->frameGeometry(), OuterBoundsAsBuilt()) << "the outer size stays";
  auto* scroll = mainWindow->findChild<QScrollArea*>();
  EXPECT_EQ(scroll->horizontalScrollBar()->isVisible() || scroll->verticalScrollBar()->isVisible(),
            c->scrollBars);
  // The edit box and the button are whole: no label's ground over any part of them.
  EXPECT_EQ(LabelGroundPixelsIn(WidgetOf(Form1->Edit1)), 0);
  EXPECT_EQ(LabelGroundPixelsIn(WidgetOf(Form1->Button1)), 0);
  EXPECT_GT(LabelGroundPixelsIn(LabelOf(Form1->StaticText1)), 0)
      << "the picture shows the labels' ground where it should";
}

}  // namespace
