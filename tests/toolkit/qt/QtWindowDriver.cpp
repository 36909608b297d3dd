// The window driver over the Qt backend on Qt's offscreen platform: Qt's own key and mouse events
// sent to the widgets, what the widgets show read back from them.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <utility>

#include "tests/toolkit/qt/UiTestSupport.h"
#include "tests/toolkit/window/WindowDriver.h"

namespace {

// Shift+Tab has to go out as Key_Backtab, the key Qt itself reports for that chord. Key::Enter is
// the main Return key, not the keypad's Key_Enter, and Key::Other falls out of the switch to
// Key_unknown.
Qt::Key QtKeyOf(Key key, bool shift) {
  switch (key) {
    case Key::Tab:
      return shift ? Qt::Key_Backtab : Qt::Key_Tab;
    case Key::Enter:
      return Qt::Key_Return;
    case Key::Space:
      return Qt::Key_Space;
    case Key::Escape:
      return Qt::Key_Escape;
    case Key::Left:
      return Qt::Key_Left;
    case Key::Right:
      return Qt::Key_Right;
    case Key::Up:
      return Qt::Key_Up;
    case Key::Down:
      return Qt::Key_Down;
    case Key::Other:
      break;
  }
  return Qt::Key_unknown;
}

Qt::KeyboardModifiers ModifiersOf(ShiftState shift) {
  Qt::KeyboardModifiers modifiers;
  if (shift.shift) modifiers |= Qt::ShiftModifier;
  if (shift.ctrl) modifiers |= Qt::ControlModifier;
  if (shift.alt) modifiers |= Qt::AltModifier;
  return modifiers;
}

// Each method reaches the form through the global Form1, which the constructor fills and the
// destructor clears, so only one driver can be in use at a time. Keys go to whichever widget has
// the focus, so Show must come before them; clicks and readings find their control by name.
class QtWindowDriver : public WindowDriver {
 public:
  // Builds the application object and Form1 on the services given.
  QtWindowDriver(FakeSystem& system, const Unit1Services& services)
      : system_(system), application_(std::make_unique<TApplication>(argc_, argv_)) {
    application_->CreateForm(Form1, services);
  }
  ~QtWindowDriver() override {
    // Resetting application_ by hand overrides the reverse member order, so other_ has to be reset
    // before it: no QWidget may outlive the QApplication.
    other_.reset();
    application_.reset();
    Form1 = nullptr;  // the form went with the application
  }
  QtWindowDriver(const QtWindowDriver&) = delete;
  QtWindowDriver& operator=(const QtWindowDriver&) = delete;

  // DejaVu Sans Condensed's letters, narrowed so that none of the Latin texts runs wider than in
  // the design face, leave the placeholders up to 4 px short.
  int LatinWidthSlack() const override { return 4; }

  void Show() override {
    Form1->Show();
    // Qt reports no focus widget until a window is active, and Press, Type and SendKey need one.
    EXPECT_TRUE(QTest::qWaitForWindowActive(Window())) << "the window never became active";
  }
  bool Visible() const override { return Window()->isVisible(); }
  TRect OuterRect() const override { return RectFrom(Window()->frameGeometry()); }
  std::string Caption() const override { return Window()->windowTitle().toStdString(); }

  // Gives the empty string when the focus is on nothing, or on a widget outside the form's tab
  // list.
  std::string FocusedName() const override {
    const QWidget* focused = QApplication::focusWidget();
    for (const TControl* control : Form1->TabList()) {
      if (WidgetOf(control) == focused) return control->Name();
    }
    return "";
  }
  bool LooksDefault(const std::string& button) const override {
    return Button(button)->isDefault();
  }
  bool LooksPushed(const std::string& button) const override { return Button(button)->isDown(); }

  void Press(Key key, ShiftState shift) override {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, QtKeyOf(key, shift.shift), ModifiersOf(shift));
  }
  // Without the X server's time stamps: each event is the key a person pressed or released.
  void KeyDown(Key key, bool autoRepeat) override { SendKey(QEvent::KeyPress, key, autoRepeat); }
  void KeyUp(Key key) override { SendKey(QEvent::KeyRelease, key, false); }
  // The widget is looked up once, so all the characters go to it even if one of them moves the
  // focus.
  void Type(const std::string& text) override {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClicks(focused, QString::fromStdString(text));
  }
  // x and y count from the control's own top left corner, not the window's.
  void Click(const std::string& control, int x, int y) override {
    QTest::mouseClick(Widget(control), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
  }

  std::string TextOf(const std::string& control) const override {
    QWidget* widget = Widget(control);
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
    if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text().toStdString();
    ADD_FAILURE() << control << " shows no text";
    return "";
  }
  TRect RectOf(const std::string& control) const override {
    // In the scrolled content, whose origin is the client area's while nothing is scrolled.
    return RectFrom(Widget(control)->geometry());
  }
  std::pair<int, int> SelectionOf(const std::string& edit) const override {
    auto* line = qobject_cast<QLineEdit*>(Widget(edit));
    // Qt gives -1 as the start of an absent selection, so the caret's position stands for both
    // ends. Otherwise the end is one past the last selected character: a fully selected "abc"
    // reads {0, 3}.
    if (!line->hasSelectedText()) return {line->cursorPosition(), line->cursorPosition()};
    return {line->selectionStart(), line->selectionEnd()};
  }
  int FontPixelsOf(const std::string& control) const override {
    return Widget(control)->font().pixelSize();
  }
  Picture PictureOf(const std::string& control) override {
    return PictureOfImage(Widget(control)->grab().toImage());
  }

  // Waits with the event loop running, so the form's timer goes on ticking.
  void RunFor(int milliseconds) override { QTest::qWait(milliseconds); }

  // Reads each box when it is first seen, then holds it open by returning false until keepOpen
  // milliseconds have passed. With keepOpen 0 the first call already goes through, as 0 < 0 is
  // false. The result is empty if the action opens no box.
  std::vector<ReportBox> BoxesDuring(const std::function<void()>& action, int keepOpen,
                                     const std::function<void()>& beforeClose) override {
    std::vector<ReportBox> seen;
    std::function<void()> once = beforeClose;
    QElapsedTimer openFor;
    int queriesAtOpen = 0;
    WatchReportBoxes(action, [&](QMessageBox& box, bool first) {
      if (first) {
        // Clock and query count start afresh for each box, so a second one is held and counted on
        // its own.
        openFor.start();
        queriesAtOpen = system_.queries;
        ReportBox read{box.windowTitle().toStdString(),
                       box.text().toStdString(),
                       {},
                       box.icon() == QMessageBox::Critical,
                       0};
        for (const QAbstractButton* button : box.buttons()) {
          // Drops the mnemonic marker: "&OK" is read as "OK".
          read.buttons.push_back(button->text().remove(QLatin1Char('&')).toStdString());
        }
        seen.push_back(read);
      }
      if (openFor.elapsed() < keepOpen) return false;
      // Ticks are counted by the queries made meanwhile: 3 at opening and 5 now give 2. This comes
      // before beforeClose, whose own queries must not count.
      seen.back().ticksWhileOpen = system_.queries - queriesAtOpen;
      // Emptied before it is called, so beforeClose runs for the first box only, and not again if
      // it runs the event loop and this callback is entered anew.
      if (once) std::exchange(once, nullptr)();
      return true;
    });
    return seen;
  }

  void Resize(int width, int height) override {
    Window()->resize(width, height);
    // Lets the resize and the layout that follows it be handled before anything is measured.
    QTest::qWait(50);
  }
  bool ScrollBarsShown() const override {
    const auto* area = Window()->findChild<QScrollArea*>();
    return area->horizontalScrollBar()->isVisible() || area->verticalScrollBar()->isVisible();
  }
  // Goes through a close event, as a user's request does, so the window can refuse it.
  void Close() override { Window()->close(); }

  void Deactivate() override {
    other_ = std::make_unique<QWidget>();
    other_->resize(200, 100);
    other_->show();
    other_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(other_.get())) << "the other window never took over";
  }
  void Reactivate() override {
    Window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Window())) << "the window never came back";
    // Destroyed only after the wait, so that the form becomes active by its own request and not
    // because the other window vanished.
    other_.reset();
  }

 private:
  static QWidget* Window() { return WindowOf(Form1); }
  static QWidget* Widget(const std::string& control) {
    const TControl* found = ControlNamed(control);
    EXPECT_NE(found, nullptr) << "no control " << control;
    return WidgetOf(found);
  }
  // The name must be a push button's: for any other widget the cast gives null, which the callers
  // dereference.
  static QPushButton* Button(const std::string& button) {
    return qobject_cast<QPushButton*>(Widget(button));
  }
  // The last two values are width and height, not the right and bottom edges.
  static TRect RectFrom(const QRect& rect) {
    return TRect{rect.x(), rect.y(), rect.width(), rect.height()};
  }
  // sendEvent returns after the widget has handled the event, so a test can check the effect at
  // once. Space carries its character as a typed key would; the other keys carry no text.
  static void SendKey(QEvent::Type type, Key key, bool autoRepeat) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    const Qt::Key qtKey = QtKeyOf(key, false);
    QKeyEvent event(type, qtKey, Qt::NoModifier,
                    qtKey == Qt::Key_Space ? QStringLiteral(" ") : QString(), autoRepeat);
    QApplication::sendEvent(focused, &event);
  }

  FakeSystem& system_;
  // argc_ and argv_ must stay declared before application_, which is constructed from them and has
  // to be destroyed before they are.
  int argc_ = 1;
  char name_[16] = "ui_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<TApplication> application_;
  std::unique_ptr<QWidget> other_;  // a window of another program, as far as the form knows
};

}  // namespace

std::unique_ptr<WindowDriver> OpenForm1(FakeSystem& system, const Unit1Services& services) {
  return std::make_unique<QtWindowDriver>(system, services);
}

// This backend can open its window wherever the tests run, so whyNot is left untouched and the
// result is never null.
std::unique_ptr<WindowDriver> OpenWindow(FakeSystem& system, std::string& /*whyNot*/) {
  return OpenForm1(system, system.Services());
}
