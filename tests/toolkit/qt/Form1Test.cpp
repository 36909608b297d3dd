// The main window on Qt's offscreen platform, where only Qt can tell: the widgets' own settings,
// the label font's line, the caret and the focus frame as drawn, the X server's key events and
// the style of the report box. What every backend shares is in ../window/WindowBehaviourTest.cpp.
#include <QAccessible>
#include <QCloseEvent>
#include <QProxyStyle>
#include <QStyleFactory>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <variant>

#include "tests/toolkit/qt/UiTestSupport.h"

namespace {

std::string TextOf(const TStaticText* label) { return LabelOf(label)->text().toStdString(); }

// What the description leaves at its defaults, as the widgets take it: no tab stop on a label, an
// edit box without a length limit of its own, an ordinary sizeable window titled on the task bar
// with the application's title. (What the description sets is checked on every backend in
// WindowBehaviourTest.cpp.)
TEST_F(Form1Fixture, TheWidgetsTakeTheDefaultsTheDescriptionLeaves) {
  for (const Form1Component& row : Form1Window().components) {
    if (!row.IsLabel()) continue;
    QLabel* label = LabelOf(Form1->*std::get<Form1Component::Label>(row.member));
    ASSERT_NE(label, nullptr) << row.name;
    EXPECT_EQ(label->focusPolicy(), Qt::NoFocus) << row.name << ": no tab stop";
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(0, 128, 128)) << row.name;
  }
  auto* edit = qobject_cast<QLineEdit*>(WidgetOf(Form1->Edit1));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->maxLength(), std::numeric_limits<int>::max()) << "no limit of its own";
  EXPECT_FALSE(edit->isReadOnly());

  window->Show();
  QWidget* mainWindow = WindowOf(Form1);
  EXPECT_EQ(mainWindow->windowIconText(), "ui_tests") << "the application title";
  const Qt::WindowFlags flags = mainWindow->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::Window));
  EXPECT_FALSE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_FALSE(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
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

// The face that stands in for the label font here: DejaVu Sans Condensed, whose line at 16 px is
// 19 px high with its baseline at its ascent below the label's top, before the first tick and
// after it, and whose narrowed Latin letters keep the amount label, Chinese and Latin, within
// 2 px of its stored width. (That each row's texts share one line, and every label's size, on
// every backend: WindowBehaviourTest.cpp.)
TEST_F(Form1Fixture, TheLabelFontsStandInFaceKeepsTheLineAndTheAmountLabelsWidth) {
  window->Show();
  EXPECT_NEAR(LabelOf(Form1->StaticText4)->width(), 158, 2);
  for (bool afterTick : {false, true}) {
    if (afterTick) RunLoopFor(700);
    for (TStaticText* label : {Form1->StaticText1, Form1->StaticText2, Form1->StaticText3,
                               Form1->total, Form1->canuse, Form1->surplus}) {
      SCOPED_TRACE(TextOf(label));
      // A flat-bottomed letter after the Chinese characters and after the figures.
      EXPECT_EQ(LabelOf(label)->height(), 19 + 4);
      EXPECT_EQ(BaselineOf(label, "H"), label->BoundsRect().top + 14)
          << "the Latin face's ascent (15) below the top";
    }
  }
}

class KeysAndFocus : public Form1Fixture {
 protected:
  void SetUp() override {
    Form1Fixture::SetUp();
    Form1->Timer1->SetEnabled(false);  // no ticks in the way of the keys
    window->Show();
  }
  static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, key, modifiers);
  }
  QWidget* button() { return WidgetOf(Form1->Button1); }
  QLineEdit* edit() { return qobject_cast<QLineEdit*>(WidgetOf(Form1->Edit1)); }
};

// Assistive technology may ask any object for the child at any index, one past the last among
// them (AT-SPI's GetChildAtIndex with the count): the window's objects answer every index from -1
// to the count with a child or none, and each child's index is where it was found.
TEST_F(Form1Fixture, EveryAccessibleObjectAnswersEveryChildIndex) {
  std::vector<QAccessibleInterface*> pending{
      QAccessible::queryAccessibleInterface(WindowOf(Form1))};
  int asked = 0;
  while (!pending.empty()) {
    QAccessibleInterface* node = pending.back();
    pending.pop_back();
    ASSERT_NE(node, nullptr);
    const int count = node->childCount();
    for (int index = -1; index <= count; ++index) {
      QAccessibleInterface* child = node->child(index);
      ++asked;
      if (index < 0 || index == count) {
        EXPECT_EQ(child, nullptr) << node->object()->metaObject()->className() << " child "
                                  << index;
        continue;
      }
      ASSERT_NE(child, nullptr) << node->object()->metaObject()->className() << " child " << index;
      EXPECT_EQ(node->indexOfChild(child), index) << node->object()->metaObject()->className();
      pending.push_back(child);
    }
  }
  EXPECT_GT(asked, 10) << "the window's objects were not reached";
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

// The keypad's Enter is Enter to the button. (The keys on every backend: WindowBehaviourTest.cpp.)
TEST_F(KeysAndFocus, KeypadEnterClicksLikeEnter) {
  Press(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(system.claims, std::vector<std::uint64_t>{0}) << "the text 0: a block of 0 bytes";
  EXPECT_EQ(QApplication::focusWidget(), button());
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

// What the backend makes of X11's Space events before the key rules see them: a release with a
// time stamp waits for the press of its pair; that press (same time stamp, repeat flag set or
// not) continues the hold, and the release clicks once it is known to be real: after
// kRepeatPressWait, at the next other key, or when the focus leaves. The X server repeats a held
// key as release/press pairs with one time stamp; Qt marks them as repeats only when it has read
// the press before it handles the release, and the press may come some milliseconds after its
// release (Wait: the loop runs that long). Held Enter, and Space as the other backends report
// it: WindowBehaviourTest.cpp.
TEST_F(KeysAndFocus, HeldBackSpaceReleaseClicksOnceItIsKnownToBeReal) {
  enum Op { Down, Up, DownFlagged, UpFlagged, Escape, FocusAway, Wait };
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
      {"a hold: each repeat press 30 ms after its release",
       {{Down, 100},
        {Up, 760},
        {Wait, 30},
        {Down, 760},
        {Wait, 40},
        {Up, 800},
        {Wait, 30},
        {Down, 800},
        {Wait, 40},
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
        case Wait:
          RunLoopFor(static_cast<int>(event.time));
          break;
      }
    }
    EXPECT_EQ(system.claims.size(), c.atOnce);
    RunLoopFor(qtbackend::ControlInput::kRepeatPressWait + 100);
    EXPECT_EQ(system.claims.size(), c.afterWait);
  }
}

class Reports : public Form1Fixture {
 protected:
  void SetUp() override {
    Form1Fixture::SetUp();
    Form1->Timer1->SetEnabled(false);
    window->Show();
  }
};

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

// A screen reader meets an alert named by the title, with the text as its value, that holds the
// rest of the program until it goes (modal): as Qt's own message box, with the modal state.
TEST_F(Reports, AssistiveTechnologyReadsTheBoxAsAModalAlert) {
  qobject_cast<QLineEdit*>(WidgetOf(Form1->Edit1))->setText("abc");
  const auto boxes = BoxesDuring([] { Form1->Button1->Clicked(); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].role, QAccessible::AlertMessage);
  EXPECT_EQ(boxes[0].name, boxes[0].title);
  EXPECT_EQ(boxes[0].value, boxes[0].text);
  EXPECT_TRUE(boxes[0].state.modal);

  QMessageBox qts(QMessageBox::Critical, boxes[0].title, boxes[0].text, QMessageBox::Ok);
  qts.setWindowModality(Qt::ApplicationModal);
  QAccessibleInterface* theirs = QAccessible::queryAccessibleInterface(&qts);
  EXPECT_EQ(theirs->role(), boxes[0].role);
  EXPECT_EQ(theirs->text(QAccessible::Name), boxes[0].name);
  EXPECT_EQ(theirs->text(QAccessible::Value), boxes[0].value);
}

// While the box is open the main window stays behind it, however the window system lets the
// user at the main window (a Wayland compositor activates it on a click, sends it close
// requests, lets the box be minimised on its own): a close request to it is refused and not kept
// for later, and the box comes back to the front, active, from whatever took it away.
TEST_F(Reports, TheBoxStaysInFrontOfTheMainWindowWhileOpen) {
  struct Case {
    const char* name;
    std::function<void(QWidget& main, QWidget& box)> takeAway;
  };
  const Case cases[] = {
      {"a close request to the main window",
       [](QWidget& main, QWidget&) {
         QCloseEvent close;
         QApplication::sendEvent(&main, &close);
         EXPECT_FALSE(close.isAccepted());
         EXPECT_FALSE(Application->Terminated()) << "the program ends with the box open";
       }},
      {"the main window activated", [](QWidget& main, QWidget&) { main.activateWindow(); }},
      {"the box minimised", [](QWidget&, QWidget& box) { box.showMinimized(); }},
  };
  QWidget* main = WindowOf(Form1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qobject_cast<QLineEdit*>(WidgetOf(Form1->Edit1))->setText("abc");
    bool checked = false;
    const auto boxes = BoxesDuring([] { Form1->Button1->Clicked(); },
                                   [&] {
                                     QWidget* box = QApplication::activeModalWidget();
                                     ASSERT_TRUE(QTest::qWaitForWindowActive(box));
                                     c.takeAway(*main, *box);
                                     EXPECT_TRUE(QTest::qWaitFor([&] {
                                       return QApplication::activeWindow() == box &&
                                              !box->isMinimized();
                                     })) << "the box did not come back to the front";
                                     checked = true;
                                   });
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(main->isVisible()) << "the main window went";
  }
}

}  // namespace
