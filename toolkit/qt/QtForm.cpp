// The Qt form peer: a top-level widget with a scrolling client area, its caption and geometry.
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QPalette>
#include <QScrollArea>
#include <QWindow>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "toolkit/Form.h"
#include "toolkit/qt/QtBackend.h"

namespace qtbackend {

QColor ToQColor(TColor color) {
  if (IsSystemColor(color)) {
    const QPalette palette = QApplication::palette();
    switch (SystemColorIndex(color)) {
      case 5:  // window background
        return palette.color(QPalette::Base);
      case 8:  // window text
        return palette.color(QPalette::Text);
      default:  // button face and the rest
        return palette.color(QPalette::Window);
    }
  }
  return QColor(RedOf(color), GreenOf(color), BlueOf(color));
}

QFont ToQFont(const TFont& font) {
  QFont result;
  QStringList families;
  if (font.name == "MS Sans Serif") {
    // Its line is 13 px at 11 px as the design's; its Latin letters are as narrow as the
    // design's, so that "欲釋放之memory(MB)" fits before the edit box.
    families << QStringLiteral("DejaVu Sans Condensed") << QStringLiteral("DejaVu Sans");
  } else {
    families << ToQString(font.name);
  }
  families << QStringLiteral("Noto Sans CJK TC");
  result.setFamilies(families);
  // Negative: the em in pixels. Positive: the cell height, of which DejaVu's em is 1/1.164.
  result.setPixelSize(font.height < 0 ? -font.height : std::max(1, font.height * 1000 / 1164));
  result.setBold(font.bold);
  return result;
}

FormWidget::FormWidget(TForm& form)
    : form_(form), scrollArea_(new QScrollArea(this)), content_(new QWidget) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFocusPolicy(Qt::NoFocus);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  scrollArea_->setFocusPolicy(Qt::NoFocus);
  scrollArea_->setWidgetResizable(false);
  scrollArea_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  scrollArea_->setWidget(content_);  // takes ownership
  scrollArea_->viewport()->setAutoFillBackground(true);
  content_->setAutoFillBackground(true);
  content_->setFocusPolicy(Qt::NoFocus);
  scrollArea_->setGeometry(rect());  // no layout: the scroll area fills the client area
}

void FormWidget::SetBackground(const QColor& color) {
  for (QWidget* widget : {static_cast<QWidget*>(this), scrollArea_->viewport(), content_}) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
  }
}

void FormWidget::SetOuterBounds(const TRect& bounds) {
  outer_ = bounds;
  ApplyOuterBounds();
}

void FormWidget::ApplyOuterBounds() {
  // move() places a window's frame; resize() sizes its client area.
  const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
  appliedFrame_ = frame;
  resize(std::max(1, outer_.width - frame.left() - frame.right()),
         std::max(1, outer_.height - frame.top() - frame.bottom()));
  move(outer_.left, outer_.top);
}

bool FormWidget::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Resize:
      scrollArea_->setGeometry(rect());
      [[fallthrough]];
    case QEvent::Move:
    case QEvent::Show:
      // A window manager frames the window after it is first shown: then, once, the client area
      // shrinks by the frame so that the outer size is the designed one. Later changes of size
      // are the user's.
      if (!frameSettled_ && isVisible() && windowHandle() != nullptr &&
          windowHandle()->frameMargins() != appliedFrame_) {
        frameSettled_ = true;
        if (windowState() == Qt::WindowNoState) ApplyOuterBounds();
      }
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void FormWidget::closeEvent(QCloseEvent* event) {
  if (form_.CloseQuery()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace qtbackend

namespace {

using qtbackend::FormWidget;

class QtFormPeer : public FormPeer {
 public:
  explicit QtFormPeer(TForm& form) : widget_(std::make_unique<FormWidget>(form)) {}

  void SetCaption(const std::string& caption) override {
    // Reaches the window system within the call: the xcb backend writes the title property and
    // flushes the connection, so the title changes while the loop does not run.
    widget_->setWindowTitle(qtbackend::ToQString(caption));
  }
  void SetOuterBounds(const TRect& bounds) override { widget_->SetOuterBounds(bounds); }
  void SetColor(TColor color) override { widget_->SetBackground(qtbackend::ToQColor(color)); }
  void SetScrollRange(int width, int height) override { widget_->Content()->resize(width, height); }
  void Show(TWindowState state) override {
    switch (state) {
      case TWindowState::wsMaximized:
        widget_->showMaximized();
        break;
      case TWindowState::wsMinimized:
        widget_->showMinimized();
        break;
      case TWindowState::wsNormal:
        widget_->show();
        break;
    }
    widget_->raise();
    widget_->activateWindow();
  }
  bool Visible() const override { return widget_->isVisible(); }
  int PixelsPerInch() const override { return widget_->logicalDpiY(); }
  TextExtent MeasureText(const TFont& font, const std::string& text) const override {
    const QFontMetrics& metrics = MetricsOf(font);
    return TextExtent{metrics.horizontalAdvance(qtbackend::ToQString(text)), metrics.height()};
  }
  void* NativeHandle() const override { return static_cast<QWidget*>(widget_.get()); }

 private:
  // The metrics of a font, made on its first measurement and kept: a label is measured again on
  // every tick that changes its figure, always in the same font. The colour plays no part.
  const QFontMetrics& MetricsOf(const TFont& font) const {
    auto key = std::make_tuple(font.name, font.height, font.bold);
    auto found = metrics_.find(key);
    if (found == metrics_.end()) {
      found = metrics_.emplace(std::move(key), QFontMetrics(qtbackend::ToQFont(font))).first;
    }
    return found->second;
  }

  std::unique_ptr<FormWidget> widget_;
  mutable std::map<std::tuple<std::string, int, bool>, QFontMetrics> metrics_;
};

}  // namespace

std::unique_ptr<FormPeer> CreateFormPeer(TForm& form) { return std::make_unique<QtFormPeer>(form); }
