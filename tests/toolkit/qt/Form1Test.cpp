// The main window on Qt's offscreen platform: its description, ticks, keys, reports, release.
#include <QFontMetrics>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "tests/toolkit/qt/UiTestSupport.h"

namespace {

std::string TextOf(const TStaticText* label) { return LabelOf(label)->text().toStdString(); }

TEST_F(Form1Fixture, BuildsItsWindowDescriptionHiddenWithTheTimerRunning) {
  QWidget* window = WindowOf(Form1);
  EXPECT_FALSE(window->isVisible()) << "hidden until the loop starts";
  const std::string caption = window->windowTitle().toStdString();
  EXPECT_EQ(caption.rfind("記憶體釋放程式 KWL 板(", 0), 0u) << caption;
  EXPECT_EQ(caption.back(), ')') << caption;
  EXPECT_TRUE(Form1->Timer1->Running());
  EXPECT_EQ(Form1->Timer1->Interval(), 500);

  const QColor teal(0, 128, 128), lime(0, 255, 0), yellow(255, 255, 0);
  const struct {
    TStaticText* label;
    const char* name;
    int left, top;
    const char* text;
    QColor colour;
    int storedWidth;  // the width in the window description: the auto-size of "MS Sans Serif"
    int widthOff;     // how far the auto-size here may be from it
  } labels[] = {
      {Form1->StaticText1, "StaticText1", 8, 24, "總記憶體大小", lime, 100, 0},
      {Form1->StaticText2, "StaticText2", 8, 72, "可用記憶體大小", lime, 116, 0},
      {Form1->StaticText3, "StaticText3", 8, 120, "剩餘比率", lime, 68, 0},
      // DejaVu Sans Condensed's letters, narrowed so that the mixed label below keeps its width
      // and its distance to the edit box, leave these placeholders 3 and 4 px narrower.
      {Form1->canuse, "canuse", 168, 72, "canuse", yellow, 56, 3},
      {Form1->total, "total", 168, 24, "StaticText4", yellow, 84, 4},
      {Form1->surplus, "surplus", 168, 120, "StaticText4", yellow, 84, 4},
      {Form1->StaticText4, "StaticText4", 8, 160, "欲釋放之memory(MB)", lime, 158, 2},
  };
  for (const auto& row : labels) {
    SCOPED_TRACE(row.name);
    QLabel* label = LabelOf(row.label);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(row.label->Name(), row.name);
    EXPECT_EQ(label->text().toStdString(), row.text);
    EXPECT_EQ(label->font().pixelSize(), 16);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), row.colour);
    EXPECT_EQ(label->palette().color(QPalette::Window), teal);
    EXPECT_EQ(label->focusPolicy(), Qt::NoFocus) << "no tab stop";
    // Auto-size: the text line plus 4 each way, from the stored left and top; the line of the
    // label font is 19 px high (DejaVu Sans Condensed's at 16 px).
    EXPECT_EQ(label->geometry().topLeft(), QPoint(row.left, row.top));
    EXPECT_EQ(label->height(), 19 + 4);
    EXPECT_NEAR(label->width(), row.storedWidth, row.widthOff);
  }
  EXPECT_EQ(OverlappingControls(Form1), "");

  auto* button = qobject_cast<QPushButton*>(WidgetOf(Form1->Button1));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->geometry(), QRect(296, 160, 75, 25));
  EXPECT_EQ(button->text().toStdString(), "釋放");
  EXPECT_EQ(button->font().pixelSize(), 11);

  auto* edit = qobject_cast<QLineEdit*>(WidgetOf(Form1->Edit1));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->geometry(), QRect(168, 160, 121, 21)) << "13 + 8 high";
  EXPECT_EQ(edit->text(), "0");
  EXPECT_EQ(edit->font().pixelSize(), 11);
  EXPECT_EQ(edit->maxLength(), std::numeric_limits<int>::max()) << "no limit of its own";
  EXPECT_FALSE(edit->isReadOnly());

  std::vector<std::string> tabOrder;
  for (const TControl* control : Form1->TabList()) tabOrder.push_back(control->Name());
  EXPECT_EQ(tabOrder,
            (std::vector<std::string>{"StaticText1", "StaticText2", "StaticText3", "canuse",
                                      "total", "surplus", "StaticText4", "Button1", "Edit1"}));

  ShowForm1();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->frameGeometry(), QRect(288, 243, 401, 247)) << "no frame offscreen";
  EXPECT_EQ(window->windowIconText(), "ui_tests") << "the application title";
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::Window));
  EXPECT_FALSE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_FALSE(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
}

TEST_F(Form1Fixture, ShowsPlaceholdersUntilTheFirstTickHalfASecondAfterConstruction) {
  qint64 firstTickAt = -1;
  system.duringQuery = [&] {
    if (firstTickAt < 0) firstTickAt = sinceBuilt.elapsed();
  };
  EXPECT_EQ(TextOf(Form1->total), "StaticText4");
  EXPECT_EQ(TextOf(Form1->canuse), "canuse");
  EXPECT_EQ(TextOf(Form1->surplus), "StaticText4");
  RunLoopFor(800);
  ASSERT_GE(system.queries, 1);
  // However slow the machine, not before the period (Qt's coarse timers may fire 5 % early).
  EXPECT_GE(firstTickAt, 475) << "the first tick came before 500 ms";
  EXPECT_EQ(TextOf(Form1->total), "511.484375 Mbytes");
  EXPECT_EQ(TextOf(Form1->canuse), "117.737568855286 Mbytes");
  EXPECT_EQ(TextOf(Form1->surplus), "23.0188006926479 %");
  // The label grew to the right from where it stood.
  EXPECT_EQ(LabelOf(Form1->canuse)->geometry().topLeft(), QPoint(168, 72));
  EXPECT_GT(LabelOf(Form1->canuse)->width(), 56);
}

// The lowest row of ink (in the window) of `probe` written after the label's text: where the
// label's line puts its baseline.
int BaselineOf(TStaticText* label, const std::string& probe) {
  const std::string text = label->Caption();
  const int textEnd = LabelOf(label)->width() - 4;
  label->SetCaption(text + probe);
  const QImage image = LabelOf(label)->grab().toImage();
  const QColor ground = LabelOf(label)->palette().color(QPalette::Window);
  int bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = textEnd; x < image.width(); ++x) {
      if (image.pixelColor(x, y) != ground) bottom = y;
    }
  }
  label->SetCaption(text);
  return LabelOf(label)->y() + bottom;
}

TEST_F(Form1Fixture, TheTextsOfARowStandOnOneBaseline) {
  ShowForm1();
  const std::pair<TStaticText*, TStaticText*> rows[] = {
      {Form1->StaticText1, Form1->total},
      {Form1->StaticText2, Form1->canuse},
      {Form1->StaticText3, Form1->surplus},
  };
  for (bool afterTick : {false, true}) {
    if (afterTick) RunLoopFor(700);
    for (const auto& [fixed, value] : rows) {
      SCOPED_TRACE(TextOf(value));
      // A flat-bottomed letter after the Chinese characters and after the figures.
      const int baseline = BaselineOf(fixed, "H");
      EXPECT_EQ(BaselineOf(value, "H"), baseline);
      EXPECT_EQ(baseline, fixed->BoundsRect().top + 14)
          << "the Latin face's ascent (15) below the top";
    }
  }
  EXPECT_EQ(OverlappingControls(Form1), "") << "after the first tick";
}

class KeysAndFocus : public Form1Fixture {
 protected:
  void SetUp() override {
    Form1Fixture::SetUp();
    Form1->Timer1->SetEnabled(false);  // no ticks in the way of the keys
    ShowForm1();
  }
  static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, key, modifiers);
  }
  QWidget* button() { return WidgetOf(Form1->Button1); }
  QLineEdit* edit() { return qobject_cast<QLineEdit*>(WidgetOf(Form1->Edit1)); }
};

TEST_F(KeysAndFocus, TabAlternatesButtonAndEditAndSelectsTheEditText) {
  EXPECT_EQ(QApplication::focusWidget(), button()) << "the first control with a tab stop";
  EXPECT_TRUE(qobject_cast<QPushButton*>(button())->isDefault()) << "drawn as default button";
  Press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), edit());
  EXPECT_EQ(edit()->selectedText(), "0") << "typing replaces it";
  EXPECT_FALSE(qobject_cast<QPushButton*>(button())->isDefault());
  QTest::keyClicks(edit(), "12");
  EXPECT_EQ(edit()->text(), "12");
  Press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), button());
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), edit());
  Press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), button());
}

// WCAG's contrast ratio of two colours: (lighter + 0.05) / (darker + 0.05) of their relative
// luminance.
double ContrastRatio(QColor a, QColor b) {
  auto luminance = [](QColor c) {
    auto channel = [](int v) {
      const double s = v / 255.0;
      return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The edit box that Tab reaches shows its caret beside the selected text: it blinks, so the box's
// picture changes while nothing else touches it.
TEST_F(KeysAndFocus, TheEditBoxReachedByTabShowsItsCaret) {
  ASSERT_GT(QApplication::cursorFlashTime(), 0)
      << "a caret that does not blink cannot be seen here";
  button()->setFocus(Qt::OtherFocusReason);
  Press(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), edit());
  ASSERT_EQ(edit()->selectedText(), "0");
  const QImage first = edit()->grab().toImage();
  bool blinked = false;
  const int kChecks = QApplication::cursorFlashTime() / 25;  // two half-periods, in 50-ms steps
  for (int i = 0; i < kChecks && !blinked; ++i) {
    RunLoopFor(50);
    blinked = edit()->grab().toImage() != first;
  }
  EXPECT_TRUE(blinked) << "no caret in the edit box after Tab";
}

// A keyboard user must see where the focus is: the focused button's heavy frame stands out at
// least 3:1 from the teal ground around it and from the face inside it, and it goes with the focus.
TEST_F(KeysAndFocus, TheFocusedButtonsHeavyFrameStandsOutFromGroundAndFace) {
  auto sample = [&] {
    const QImage picture = WindowOf(Form1)->grab().toImage();
    const QRect r(button()->mapTo(WindowOf(Form1), QPoint(0, 0)), button()->size());
    const int y = r.center().y();
    struct {
      QColor ground, frame, face;
    } seen{picture.pixelColor(r.left() - 2, y), picture.pixelColor(r.left(), y),
           picture.pixelColor(r.left() + 6, y)};
    return seen;
  };
  ASSERT_EQ(QApplication::focusWidget(), button());
  const auto focused = sample();
  EXPECT_EQ(focused.ground, QColor(0, 128, 128)) << "the teal ground";
  EXPECT_GE(ContrastRatio(focused.frame, focused.ground), 3.0)
      << focused.frame.name().toStdString();
  EXPECT_GE(ContrastRatio(focused.frame, focused.face), 3.0) << focused.face.name().toStdString();
  // The same on the frame's inner pixel and on the top edge.
  const QImage picture = WindowOf(Form1)->grab().toImage();
  const QPoint topLeft = button()->mapTo(WindowOf(Form1), QPoint(0, 0));
  EXPECT_EQ(picture.pixelColor(topLeft + QPoint(1, button()->height() / 2)), focused.frame);
  EXPECT_EQ(picture.pixelColor(topLeft + QPoint(button()->width() / 2, 1)), focused.frame);

  Press(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), edit());
  const auto unfocused = sample();
  EXPECT_NE(unfocused.frame, focused.frame) << "an ordinary button again";
}

TEST_F(KeysAndFocus, EnterWithoutModifiersAndSpaceOnReleaseRunTheRelease) {
  const struct {
    const char* name;
    std::function<void()> keys;
    std::size_t claims;
  } presses[] = {
      {"Enter", [] { Press(Qt::Key_Return); }, 1},
      {"keypad Enter", [] { Press(Qt::Key_Enter, Qt::KeypadModifier); }, 1},
      {"Shift+Enter", [] { Press(Qt::Key_Return, Qt::ShiftModifier); }, 0},
      {"Ctrl+Enter", [] { Press(Qt::Key_Return, Qt::ControlModifier); }, 0},
      {"Alt+Enter", [] { Press(Qt::Key_Return, Qt::AltModifier); }, 0},
      {"Escape", [] { Press(Qt::Key_Escape); }, 0},
      {"Space pressed only", [this] { QTest::keyPress(button(), Qt::Key_Space); }, 0},
      {"Space released", [this] { QTest::keyRelease(button(), Qt::Key_Space); }, 1},
      {"mouse click", [this] { QTest::mouseClick(button(), Qt::LeftButton); }, 1},
  };
  for (const auto& press : presses) {
    system.claims.clear();
    press.keys();
    EXPECT_EQ(system.claims.size(), press.claims) << press.name;
    EXPECT_EQ(QApplication::focusWidget(), button()) << press.name;
  }
  EXPECT_EQ(system.claims, std::vector<std::uint64_t>{0}) << "the text 0: a block of 0 bytes";
  EXPECT_EQ(Form1->Caption(), "記憶體釋完成!!");
}

// Key events with the X server's time stamps, sent as the xcb platform delivers them.
void SendKey(QWidget* widget, QEvent::Type type, Qt::Key key, std::uint32_t time,
             bool autoRepeat = false) {
  QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString(),
                  autoRepeat);
  event.setTimestamp(time);
  QApplication::sendEvent(widget, &event);
}

TEST_F(KeysAndFocus, SpaceHeldClicksOnceAtTheEndHoweverLateTheRepeatPressComes) {
  // The X server repeats a held key as release/press pairs with one time stamp, 40 ms apart. Qt
  // marks them as repeats only when it has read the press before it handles the release; here
  // it never has, and the press comes up to 30 ms after its release.
  const int repeatPressDelays[] = {0, 30};
  for (int delay : repeatPressDelays) {
    SCOPED_TRACE(delay);
    system.claims.clear();
    std::uint32_t time = 10000;
    SendKey(button(), QEvent::KeyPress, Qt::Key_Space, time);
    time += 660;
    for (int repeat = 0; repeat < 10; ++repeat, time += 40) {
      SendKey(button(), QEvent::KeyRelease, Qt::Key_Space, time);
      if (delay > 0) RunLoopFor(delay);
      SendKey(button(), QEvent::KeyPress, Qt::Key_Space, time);
      RunLoopFor(40);
    }
    EXPECT_TRUE(system.claims.empty()) << "nothing while the key is held";
    SendKey(button(), QEvent::KeyRelease, Qt::Key_Space, time);
    RunLoopFor(qtbackend::ControlInput::kRepeatPressWait + 100);
    EXPECT_EQ(system.claims.size(), 1u) << "one hold, one release";
  }
  // Two taps in a row click twice; a held Enter clicks at every press, repeats included.
  system.claims.clear();
  for (std::uint32_t time : {20000u, 20100u}) {
    SendKey(button(), QEvent::KeyPress, Qt::Key_Space, time);
    SendKey(button(), QEvent::KeyRelease, Qt::Key_Space, time + 50);
  }
  RunLoopFor(qtbackend::ControlInput::kRepeatPressWait + 100);
  EXPECT_EQ(system.claims.size(), 2u);
  system.claims.clear();
  SendKey(button(), QEvent::KeyPress, Qt::Key_Return, 30000);
  SendKey(button(), QEvent::KeyPress, Qt::Key_Return, 30660, true);
  SendKey(button(), QEvent::KeyPress, Qt::Key_Return, 30700, true);
  SendKey(button(), QEvent::KeyRelease, Qt::Key_Return, 30720);
  EXPECT_EQ(system.claims.size(), 3u);
}

// What the backend makes of X11's Space events before the key rules see them: a release with a
// time stamp waits for the press of its pair; that press (same time stamp, repeat flag set or
// not) continues the hold, and the release clicks once it is known to be real: after
// kRepeatPressWait, at the next other key, or when the focus leaves.
TEST_F(KeysAndFocus, HeldBackSpaceReleaseClicksOnceItIsKnownToBeReal) {
  enum Op { Down, Up, DownFlagged, UpFlagged, Escape, FocusAway };
  struct Event {
    Op op;
    std::uint32_t time;
  };
  const struct {
    const char* name;
    std::vector<Event> events;
    std::size_t atOnce;     // releases before any wait
    std::size_t afterWait;  // and after kRepeatPressWait
  } cases[] = {
      {"a tap", {{Down, 100}, {Up, 180}}, 0, 1},
      {"a hold: pairs with one time stamp, repeat flags unset",
       {{Down, 100}, {Up, 760}, {Down, 760}, {Up, 800}, {Down, 800}, {Up, 900}},
       0,
       1},
      {"a hold: pairs with the repeat flags set",
       {{Down, 100},
        {UpFlagged, 760},
        {DownFlagged, 760},
        {UpFlagged, 800},
        {DownFlagged, 800},
        {Up, 900}},
       0,
       1},
      {"two taps, the second before the first is confirmed",
       {{Down, 100}, {Up, 150}, {Down, 200}, {Up, 250}},
       1,
       2},
      {"a release, then another key", {{Down, 100}, {Up, 150}, {Escape, 160}}, 1, 1},
      {"a release, then the focus leaves", {{Down, 100}, {Up, 150}, {FocusAway, 0}}, 1, 1},
      {"a release without a press", {{Up, 150}}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    button()->setFocus(Qt::OtherFocusReason);
    RunLoopFor(qtbackend::ControlInput::kRepeatPressWait + 50);
    system.claims.clear();
    for (const Event& event : c.events) {
      switch (event.op) {
        case Down:
        case DownFlagged:
          SendKey(button(), QEvent::KeyPress, Qt::Key_Space, event.time, event.op == DownFlagged);
          break;
        case Up:
        case UpFlagged:
          SendKey(button(), QEvent::KeyRelease, Qt::Key_Space, event.time, event.op == UpFlagged);
          break;
        case Escape:
          SendKey(button(), QEvent::KeyPress, Qt::Key_Escape, event.time);
          break;
        case FocusAway:
          edit()->setFocus(Qt::MouseFocusReason);
          break;
      }
    }
    EXPECT_EQ(system.claims.size(), c.atOnce);
    RunLoopFor(qtbackend::ControlInput::kRepeatPressWait + 100);
    EXPECT_EQ(system.claims.size(), c.afterWait);
  }
}

TEST_F(KeysAndFocus, UpAndDownMoveTheCaretInTheEditBoxLikeLeftAndRight) {
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* selected;  // after the key, on "0" selected by Tab
    const char* typed;     // after typing x
  } cases[] = {
      {Qt::Key_Up, Qt::NoModifier, "", "x0"},
      {Qt::Key_Down, Qt::NoModifier, "", "0x"},
      {Qt::Key_Left, Qt::NoModifier, "", "x0"},
      {Qt::Key_Right, Qt::NoModifier, "", "0x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    edit()->setText("0");
    button()->setFocus(Qt::OtherFocusReason);
    Press(Qt::Key_Tab);
    ASSERT_EQ(edit()->selectedText(), "0");
    Press(c.key, c.modifiers);
    EXPECT_EQ(QApplication::focusWidget(), edit());
    EXPECT_EQ(edit()->selectedText().toStdString(), c.selected);
    QTest::keyClicks(edit(), "x");
    EXPECT_EQ(edit()->text().toStdString(), c.typed);
  }
  // In a longer text Up and Down step one character, as Left and Right do.
  edit()->setText("123");
  edit()->setCursorPosition(1);
  Press(Qt::Key_Down);
  EXPECT_EQ(edit()->cursorPosition(), 2);
  Press(Qt::Key_Up);
  Press(Qt::Key_Up);
  EXPECT_EQ(edit()->cursorPosition(), 0);
  Press(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(edit()->selectedText(), "1") << "Shift+Down selects like Shift+Right";
}

TEST_F(KeysAndFocus, ArrowsWalkThroughTheLabelsWhereEnterAndSpaceDoNothing) {
  Press(Qt::Key_Left);
  EXPECT_TRUE(WidgetOf(Form1->StaticText4)->hasFocus());
  Press(Qt::Key_Return);
  Press(Qt::Key_Space);
  EXPECT_TRUE(system.claims.empty());
  const std::pair<Qt::Key, TControl*> walk[] = {
      {Qt::Key_Up, Form1->surplus},  {Qt::Key_Left, Form1->total},
      {Qt::Key_Left, Form1->canuse}, {Qt::Key_Left, Form1->StaticText3},
      {Qt::Key_Down, Form1->canuse}, {Qt::Key_Right, Form1->total},
  };
  for (const auto& [key, expected] : walk) {
    Press(key);
    EXPECT_TRUE(WidgetOf(expected)->hasFocus()) << expected->Name();
  }
  Press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), button()) << "Tab from a label: the next tab stop";
  Press(Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget(), edit());
  EXPECT_EQ(edit()->selectedText(), "0");
  Press(Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget(), edit()) << "in the edit box the arrows move the caret";
  Press(Qt::Key_Return);
  EXPECT_TRUE(system.claims.empty()) << "Enter in the edit box";
  EXPECT_FALSE(Form1->Caption().starts_with("記憶體釋完"));
}

TEST_F(KeysAndFocus, AMouseClickInTheEditBoxSelectsNothing) {
  QTest::mouseClick(edit(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
  EXPECT_EQ(QApplication::focusWidget(), edit());
  EXPECT_TRUE(edit()->selectedText().isEmpty());
}

class Reports : public Form1Fixture {
 protected:
  void SetUp() override {
    Form1Fixture::SetUp();
    Form1->Timer1->SetEnabled(false);
    ShowForm1();
  }
};

TEST_F(Reports, AFailedClickShowsOneStopBoxTitledWithTheApplication) {
  const struct {
    const char* text;
    bool refuseClaims;
    const char* box;  // null: no box
    std::size_t claims;
  } cases[] = {
      {"abc", false, "'abc' is not a valid integer value.", 0},
      {"", false, "'' is not a valid integer value.", 0},
      {"  ", false, "'  ' is not a valid integer value.", 0},
      {"12 ", false, "'12 ' is not a valid integer value.", 0},
      {" ", false, nullptr, 0},
      {"100", true, "External exception EEFFACE.", 0},
      {" 12", false, nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    system.claims.clear();
    system.refuseClaims = c.refuseClaims;
    Form1->SetCaption("before");
    qobject_cast<QLineEdit*>(WidgetOf(Form1->Edit1))->setText(QString::fromUtf8(c.text));
    const auto boxes = BoxesDuring([] { Form1->Button1->Clicked(); });
    EXPECT_EQ(system.claims.size(), c.claims);
    if (c.box == nullptr) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "ui_tests");
    EXPECT_EQ(boxes[0].text.toStdString(), c.box);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(boxes[0].buttonCount, 1);
    EXPECT_EQ(Form1->Caption(), "before") << "the caption stays";
    EXPECT_TRUE(WindowOf(Form1)->isVisible());
  }
}

// The style of an X11 desktop puts icons on a dialog's buttons (a check mark on OK), and a
// window manager offers minimise and maximise to a dialog unless told otherwise.
class IconButtonsStyle : public QProxyStyle {
 public:
  IconButtonsStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

TEST_F(Reports, TheBoxIsTheStopIconTheTextAndOnePlainOkButton) {
  QApplication::setStyle(new IconButtonsStyle);  // the application owns it
  qobject_cast<QLineEdit*>(WidgetOf(Form1->Edit1))->setText("abc");
  const auto boxes = BoxesDuring([] { Form1->Button1->Clicked(); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(boxes[0].buttonCount, 1);
  EXPECT_FALSE(boxes[0].okHasIcon) << "a plain OK button";
  // Title and close box only: no minimise or maximise.
  const Qt::WindowFlags flags = boxes[0].flags;
  EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << "without it X11 gets every function";
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
}

TEST_F(Reports, ATotalOfZeroUpdatesTwoLabelsReportsOnceAndTicksGoOnBehindTheBox) {
  system.figures = {0, 5};
  Form1->Timer1->SetEnabled(true);
  std::string canuseBehindBox, surplusBehindBox;
  const auto boxes = BoxesDuring([] { RunLoopFor(800); },
                                 [&] {
                                   EXPECT_EQ(TextOf(Form1->total), "0 Mbytes");
                                   EXPECT_EQ(TextOf(Form1->canuse), "4.76837158203125E-6 Mbytes");
                                   EXPECT_EQ(TextOf(Form1->surplus), "StaticText4");
                                   // Failing ticks behind the box open no second box.
                                   system.figures = {0, 0};
                                   RunLoopFor(700);
                                   canuseBehindBox = TextOf(Form1->canuse);
                                   system.figures = {536330240, 536330240};
                                   RunLoopFor(700);
                                   surplusBehindBox = TextOf(Form1->surplus);
                                 });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Floating point division by zero.");
  EXPECT_EQ(canuseBehindBox, "0 Mbytes");
  EXPECT_EQ(surplusBehindBox, "100 %");
}

TEST_F(Reports, TheReleaseShowsItsCaptionAtOnceAndRunsNoTickMeanwhile) {
  Form1->Timer1->SetEnabled(true);
  RunLoopFor(600);  // the first tick has been
  // The claim takes longer than a period: a tick falls due during the release.
  system.duringClaim = [] { std::this_thread::sleep_for(std::chrono::milliseconds(700)); };
  // The caption, as the form holds it and as the window shows it, while the block is touched.
  std::vector<std::string> captionsWhileTouching;
  system.duringTouch = [&] {
    captionsWhileTouching.push_back(Form1->Caption());
    captionsWhileTouching.push_back(WindowOf(Form1)->windowTitle().toStdString());
  };
  qobject_cast<QLineEdit*>(WidgetOf(Form1->Edit1))->setText("3");
  Form1->Button1->Clicked();
  EXPECT_EQ(system.claims, std::vector<std::uint64_t>{3 * 1048576});
  EXPECT_EQ(captionsWhileTouching, (std::vector<std::string>{"記憶體釋放中…", "記憶體釋放中…"}));
  EXPECT_EQ(system.queriesWhileReleasing, 0) << "no tick ran inside the release";
  EXPECT_EQ(WindowOf(Form1)->windowTitle().toStdString(), "記憶體釋完成!!");
  const int queriesBefore = system.queries;
  RunLoopFor(100);
  EXPECT_EQ(system.queries, queriesBefore + 1) << "the overdue periods merge into one tick";
}

TEST_F(Form1Fixture, ScrollBarsAppearWhenTheWindowIsSmallerThanTheControls) {
  ShowForm1();
  QWidget* window = WindowOf(Form1);
  auto* area = window->findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(area->verticalScrollBar()->isVisible());
  window->resize(200, 120);
  RunLoopFor(50);
  EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(area->verticalScrollBar()->isVisible());
  window->resize(900, 700);
  RunLoopFor(50);
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(area->verticalScrollBar()->isVisible());
  EXPECT_EQ(WidgetOf(Form1->Button1)->mapTo(window, QPoint(0, 0)), QPoint(296, 160))
      << "controls stay at the top left";
}

TEST_F(Form1Fixture, ClosingTheWindowEndsTheLoopAndLeavesTheWindowAsItIs) {
  ShowForm1();
  WindowOf(Form1)->close();
  EXPECT_TRUE(application->Terminated());
  EXPECT_TRUE(WindowOf(Form1)->isVisible());
}

}  // namespace
