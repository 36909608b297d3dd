// The Qt control peers (QLabel, QLineEdit, QPushButton) and the routing of their input.
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <cstdint>
#include <limits>
#include <memory>

#include "toolkit/Controls.h"
#include "toolkit/Form.h"
#include "toolkit/qt/QtBackend.h"

namespace qtbackend {

namespace {

Key ToKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return Key::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return Key::Enter;
    case Qt::Key_Space:
      return Key::Space;
    case Qt::Key_Escape:
      return Key::Escape;
    case Qt::Key_Left:
      return Key::Left;
    case Qt::Key_Right:
      return Key::Right;
    case Qt::Key_Up:
      return Key::Up;
    case Qt::Key_Down:
      return Key::Down;
    default:
      return Key::Other;
  }
}

ShiftState ToShiftState(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  return ShiftState{
      .shift = modifiers.testFlag(Qt::ShiftModifier) || event.key() == Qt::Key_Backtab,
      .ctrl = modifiers.testFlag(Qt::ControlModifier),
      .alt = modifiers.testFlag(Qt::AltModifier)};
}

FocusCause ToFocusCause(Qt::FocusReason reason) {
  switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
      return FocusCause::Keyboard;
    case Qt::MouseFocusReason:
      return FocusCause::Mouse;
    default:
      return FocusCause::Other;
  }
}

Qt::FocusReason ToFocusReason(FocusCause cause) {
  switch (cause) {
    case FocusCause::Keyboard:
      return Qt::TabFocusReason;
    case FocusCause::Mouse:
      return Qt::MouseFocusReason;
    case FocusCause::Other:
      break;
  }
  return Qt::OtherFocusReason;
}

}  // namespace

ControlInput::ControlInput(TControl& control, QWidget& widget)
    : QObject(&widget), control_(control) {
  widget.installEventFilter(this);
  heldSpaceWait_.setSingleShot(true);
  heldSpaceWait_.setInterval(kRepeatPressWait);
  QObject::connect(&heldSpaceWait_, &QTimer::timeout, this, [this] { ReleaseHeldSpace(); });
}

void ControlInput::ReleaseHeldSpace() {
  if (!spaceReleaseHeld_) return;
  spaceReleaseHeld_ = false;
  heldSpaceWait_.stop();
  control_.Parent().KeyUp(control_, Key::Space, heldSpaceShift_);
}

bool ControlInput::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride: {
      // Claims the keys of the rules before any shortcut can take them.
      const auto* key = static_cast<QKeyEvent*>(event);
      if (ToKey(key->key()) != Key::Other) event->accept();
      return false;
    }
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      const Key mapped = ToKey(key->key());
      const auto time = static_cast<std::uint32_t>(key->timestamp());
      bool autoRepeat = key->isAutoRepeat();
      if (spaceReleaseHeld_ && mapped == Key::Space && time == heldSpaceTime_) {
        // The second half of a repeat pair: the key is still held.
        spaceReleaseHeld_ = false;
        heldSpaceWait_.stop();
        autoRepeat = true;
      } else {
        ReleaseHeldSpace();  // any other key shows the held-back release was real
      }
      if (mapped == Key::Other) return false;
      if (control_.Parent().KeyDown(control_, mapped, ToShiftState(*key), autoRepeat)) return true;
      // A one-line edit box moves its caret by Up like Left and by Down like Right.
      auto* edit = qobject_cast<QLineEdit*>(watched);
      if (edit != nullptr && (mapped == Key::Up || mapped == Key::Down)) {
        QKeyEvent horizontal(QEvent::KeyPress, mapped == Key::Up ? Qt::Key_Left : Qt::Key_Right,
                             key->modifiers(), QString(), key->isAutoRepeat());
        horizontal.setTimestamp(key->timestamp());
        QCoreApplication::sendEvent(edit, &horizontal);
        return true;
      }
      return false;
    }
    case QEvent::KeyRelease: {
      const auto* key = static_cast<QKeyEvent*>(event);
      const Key mapped = ToKey(key->key());
      if (mapped == Key::Space) {
        // Every Space release is the rules' (those Qt marks as repeats too: the press of the pair
        // with the same time stamp tells them apart); one with a time stamp waits for that press.
        const auto time = static_cast<std::uint32_t>(key->timestamp());
        ReleaseHeldSpace();
        if (time == 0) return control_.Parent().KeyUp(control_, mapped, ToShiftState(*key));
        spaceReleaseHeld_ = true;
        heldSpaceTime_ = time;
        heldSpaceShift_ = ToShiftState(*key);
        heldSpaceWait_.start();
        return true;
      }
      if (mapped == Key::Other || key->isAutoRepeat()) return false;
      return control_.Parent().KeyUp(control_, mapped, ToShiftState(*key));
    }
    case QEvent::FocusOut:
      // The key went up while the control still had the focus.
      ReleaseHeldSpace();
      // A key still held now goes up in the window that took the activation.
      if (static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason) {
        control_.Parent().Deactivated();
      }
      return false;
    case QEvent::FocusIn:
      control_.Parent().FocusEntered(control_,
                                     ToFocusCause(static_cast<QFocusEvent*>(event)->reason()));
      return false;
    default:
      return false;
  }
}

}  // namespace qtbackend

namespace {

using qtbackend::ToQColor;
using qtbackend::ToQFont;
using qtbackend::ToQString;

qtbackend::FormWidget& FormWidgetOf(FormPeer& parent) {
  return *static_cast<qtbackend::FormWidget*>(static_cast<QWidget*>(parent.NativeHandle()));
}
QWidget& ContentOf(FormPeer& parent) { return *FormWidgetOf(parent).Content(); }

// The part all three peers share; Widget is the Qt class behind the control.
template <class Base, class Widget, class Control>
class QtControlPeer : public Base {
 public:
  QtControlPeer(Control& control, FormPeer& parent)
      : widget_(new Widget(&ContentOf(parent))) {
    new qtbackend::ControlInput(control, *widget_);  // owned by the widget
    widget_->show();                                 // shown with the window
  }
  ~QtControlPeer() override { delete widget_; }

  void SetBounds(const TRect& bounds) override {
    widget_->setGeometry(bounds.left, bounds.top, bounds.width, bounds.height);
  }
  void SetFont(const TFont& font) override {
    widget_->setFont(ToQFont(font));
    if (!IsSystemColor(font.color)) {
      QPalette palette = widget_->palette();
      palette.setColor(QPalette::WindowText, ToQColor(font.color));
      widget_->setPalette(palette);
    }
  }
  void SetFocus(FocusCause cause) override { widget_->setFocus(qtbackend::ToFocusReason(cause)); }
  bool Focused() const override { return widget_->hasFocus(); }
  void* NativeHandle() const override { return static_cast<QWidget*>(widget_); }

 protected:
  Widget* widget_;
};

// A label that draws its one line of text with the line its form measures it with.
class LabelWidget : public QLabel {
 public:
  explicit LabelWidget(QWidget* parent) : QLabel(parent) {}
  void SetLine(const qtbackend::TextLine& line) {
    line_ = &line;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    if (line_ != nullptr) line_->Draw(painter, text());
  }

 private:
  const qtbackend::TextLine* line_ = nullptr;  // the form's, set with the font
};

class QtStaticTextPeer : public QtControlPeer<StaticTextPeer, LabelWidget, TStaticText> {
 public:
  QtStaticTextPeer(TStaticText& control, FormPeer& parent)
      : QtControlPeer(control, parent), form_(FormWidgetOf(parent)) {
    widget_->setTextFormat(Qt::PlainText);
    widget_->setWordWrap(false);
    widget_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    widget_->setContentsMargins(0, 0, 0, 0);
    widget_->setAutoFillBackground(true);
    // Never reached by Tab or a click; the arrow keys focus it through SetFocus.
    widget_->setFocusPolicy(Qt::NoFocus);
  }
  void SetText(const std::string& text) override { widget_->setText(ToQString(text)); }
  void SetFont(const TFont& font) override {
    QtControlPeer::SetFont(font);
    widget_->SetLine(form_.LineOf(font));
  }
  void SetColor(TColor color) override {
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::Window, ToQColor(color));
    widget_->setPalette(palette);
  }
  void SetLabelFor(ControlPeer* control) override {
    // Qt's accessibility names a control without a name of its own after the label whose buddy
    // it is, and reports the two as labelled-by and label-for. The label has no mnemonic, so
    // the buddy adds no shortcut.
    widget_->setBuddy(control != nullptr ? static_cast<QWidget*>(control->NativeHandle())
                                         : nullptr);
  }

 private:
  qtbackend::FormWidget& form_;
};

class QtEditPeer : public QtControlPeer<EditPeer, qtbackend::EditWidget, TEdit> {
 public:
  QtEditPeer(TEdit& control, FormPeer& parent) : QtControlPeer(control, parent) {
    widget_->setFocusPolicy(Qt::StrongFocus);
    widget_->setFrame(true);
    widget_->setMaxLength(std::numeric_limits<int>::max());  // no limit of its own
  }
  void SetText(const std::string& text) override { widget_->setText(ToQString(text)); }
  void SetColor(TColor color) override {
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::Base, ToQColor(color));
    widget_->setPalette(palette);
  }
  std::string Text() const override { return qtbackend::FromQString(widget_->text()); }
  void SelectAll() override { widget_->selectAll(); }
};

// A push button that draws the default button's heavy frame itself: a black ring two pixels
// wide at its edge, which stands out from the teal ground (4.4:1) and from the button face
// (over 15:1). The style's own mark of a default button (a one-pixel border a shade away from
// the ground) cannot be told from an ordinary button at a glance.
class ButtonWidget : public QPushButton {
 public:
  explicit ButtonWidget(QWidget* parent) : QPushButton(parent) {}
  static constexpr int kFrameWidth = 2;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPushButton::paintEvent(event);
    if (!isDefault()) return;
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(Qt::black));
    const QRect r = rect();
    const int w = kFrameWidth;
    painter.drawRect(r.left(), r.top(), r.width(), w);
    painter.drawRect(r.left(), r.bottom() - w + 1, r.width(), w);
    painter.drawRect(r.left(), r.top(), w, r.height());
    painter.drawRect(r.right() - w + 1, r.top(), w, r.height());
  }
};

class QtButtonPeer : public QtControlPeer<ButtonPeer, ButtonWidget, TButton> {
 public:
  QtButtonPeer(TButton& control, FormPeer& parent) : QtControlPeer(control, parent) {
    widget_->setFocusPolicy(Qt::StrongFocus);
    widget_->setAutoDefault(false);
    // A mouse click; the keys are the portable rule's (the filter consumes Space and Enter).
    QObject::connect(widget_, &QPushButton::clicked, [&control] { control.Clicked(); });
  }
  void SetText(const std::string& text) override { widget_->setText(ToQString(text)); }
  void SetColor(TColor) override {}
  void SetDefaultLook(bool on) override {
    widget_->setDefault(on);
    widget_->update();
  }
  void SetPressedLook(bool on) override { widget_->setDown(on); }
};

}  // namespace

std::unique_ptr<StaticTextPeer> CreateStaticTextPeer(TStaticText& control, FormPeer& parent) {
  return std::make_unique<QtStaticTextPeer>(control, parent);
}
std::unique_ptr<EditPeer> CreateEditPeer(TEdit& control, FormPeer& parent) {
  return std::make_unique<QtEditPeer>(control, parent);
}
std::unique_ptr<ButtonPeer> CreateButtonPeer(TButton& control, FormPeer& parent) {
  return std::make_unique<QtButtonPeer>(control, parent);
}
