// The Qt form peer: a top-level widget with a scrolling client area, its caption and geometry.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEvent>
#include <QFontMetrics>
#include <QPalette>
#include <QScrollArea>
#include <QWindow>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/Application.h"
#include "toolkit/Form.h"
#include "toolkit/Sizing.h"
#include "toolkit/qt/QtBackend.h"

namespace qtbackend {

QColor ToQColor(TColor color) {
  if (IsSystemColor(color)) {
    const QPalette palette = QApplication::palette();
    if (color == clWindow) return palette.color(QPalette::Base);
    if (color == clWindowText) return palette.color(QPalette::Text);
    return palette.color(QPalette::Window);  // the button face and the rest
  }
  return QColor(RedOf(color), GreenOf(color), BlueOf(color));
}

namespace {

const QString kFallbackFamily = QStringLiteral("Noto Sans CJK TC");

bool IsMsSansSerif(const TFont& font) { return font.name == kRasterFaceName; }

// The faces that stand in for the font's own, without the fallback for Chinese characters.
QStringList MainFamilies(const TFont& font) {
  if (IsMsSansSerif(font)) {
    // Its line is 13 px at 11 px as that of "MS Sans Serif", so nothing scales at 96 dpi.
    return {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")};
  }
  return {ToQString(font.name)};
}

QFont WithSize(QFont result, const TFont& font) {
  // Negative: the em in pixels. Positive: the cell height, of which DejaVu's em is 1/1.164.
  result.setPixelSize(font.height < 0 ? -font.height : std::max(1, font.height * 1000 / 1164));
  result.setBold(font.bold);
  return result;
}

// The main face alone: without merging it answers for its own characters only (ForEachRun).
QFont MainFont(const TFont& font) {
  QFont result;
  result.setFamilies(MainFamilies(font));
  result.setStyleStrategy(QFont::NoFontMerging);
  return WithSize(result, font);
}

QFont FallbackFont(const TFont& font) {
  QFont result;
  result.setFamilies({kFallbackFamily});
  return WithSize(result, font);
}

// How much narrower the main face's letters are drawn: DejaVu Sans Condensed's run up to 4 %
// wider than those of "MS Sans Serif" ("memory(MB)" is 94 px at 16 px against 90), others
// narrower; narrowed, the label "欲釋放之memory(MB)" has its stored width of 158 px and ends
// before the edit box, also at 120 dpi.
double MainScale(const TFont& font, const RasterWidths& raster) {
  if (!IsMsSansSerif(font)) return 1.0;
  TFont reference = font;
  reference.height = -raster.em;
  const QFontMetrics metrics(MainFont(reference));
  return LatinNarrowing(raster, [&metrics](std::string_view text) {
    return metrics.horizontalAdvance(QString::fromLatin1(text.data(), qsizetype(text.size())));
  });
}

}  // namespace

QFont ToQFont(const TFont& font) {
  QFont result;
  result.setFamilies(MainFamilies(font) << kFallbackFamily);
  return WithSize(result, font);
}

TextLine::TextLine(const TFont& font, const RasterWidths& raster)
    : main_(MainFont(font)),
      fallback_(FallbackFont(font)),
      mainMetrics_(main_),
      fallbackMetrics_(fallback_),
      mainScale_(MainScale(font, raster)),
      ascent_(QFontMetrics(main_).ascent()),
      height_(QFontMetrics(main_).height()) {}

template <class Run>
void TextLine::ForEachRun(const QString& text, Run run) const {
  qsizetype start = 0;
  bool startInMain = true;
  for (qsizetype i = 0; i < text.size();) {
    const char32_t ucs4 = text.at(i).isHighSurrogate() && i + 1 < text.size()
                              ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                              : text.at(i).unicode();
    const bool inMain = mainMetrics_.inFontUcs4(ucs4);
    if (i == 0) startInMain = inMain;
    if (inMain != startInMain) {
      run(text.mid(start, i - start), startInMain);
      start = i;
      startInMain = inMain;
    }
    i += ucs4 > 0xFFFF ? 2 : 1;
  }
  if (start < text.size()) run(text.mid(start), startInMain);
}

int TextLine::Width(const QString& text) const {
  qreal width = 0;
  ForEachRun(text, [&](const QString& run, bool inMain) {
    width += inMain ? mainScale_ * mainMetrics_.horizontalAdvance(run)
                    : fallbackMetrics_.horizontalAdvance(run);
  });
  return qRound(width);
}

void TextLine::Draw(QPainter& painter, const QString& text) const {
  qreal x = 0;
  ForEachRun(text, [&](const QString& run, bool inMain) {
    painter.save();
    painter.translate(x, ascent_);
    if (inMain) {
      painter.scale(mainScale_, 1.0);
      painter.setFont(main_);
      x += mainScale_ * mainMetrics_.horizontalAdvance(run);
    } else {
      painter.setFont(fallback_);
      x += fallbackMetrics_.horizontalAdvance(run);
    }
    painter.drawText(QPointF(0, 0), run);
    painter.restore();
  });
}

namespace {

// The scrolling client area: Qt 6.4's own interface for a scroll area reads its list of children
// without a bounds check, so a client asking for the child at the index equal to the count (as
// AT-SPI's GetChildAtIndex may) crashes the program. This one lists the same children, the
// child widgets not hidden (the viewport, and the scroll bars while shown), and answers any other
// index with none.
class ScrollAreaAccessible : public QAccessibleWidget {
 public:
  explicit ScrollAreaAccessible(QWidget* area) : QAccessibleWidget(area, QAccessible::Client) {}

  int childCount() const override { return static_cast<int>(Shown().size()); }
  QAccessibleInterface* child(int index) const override {
    const QWidgetList shown = Shown();
    return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown[index])
                                              : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child == nullptr
               ? -1
               : static_cast<int>(Shown().indexOf(qobject_cast<QWidget*>(child->object())));
  }

 private:
  QWidgetList Shown() const {
    QWidgetList shown;
    for (QObject* object : widget()->children()) {
      auto* child = qobject_cast<QWidget*>(object);
      if (child != nullptr && !child->isWindow() && !child->isHidden()) shown.append(child);
    }
    return shown;
  }
};

}  // namespace

// The window is a frame to assistive technology (a plain top-level widget would be a "filler",
// which screen readers do not announce as a window); its name is its title. The client area's
// scroll area has the interface above.
QAccessibleInterface* FormAccessibleFactory(const QString& className, QObject* object) {
  if (auto* form = dynamic_cast<FormWidget*>(object))
    return new QAccessibleWidget(form, QAccessible::Window);
  if (className == QLatin1String("QScrollArea"))
    return new ScrollAreaAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

namespace {

int qtAnnouncesTitles = -1;  // 1 or 0 once known

void AskWhetherQtAnnouncesWindowTitles() {
  static int seen;
  seen = 0;
  const auto watch = [](QAccessibleEvent* event) {
    if (event->type() == QAccessible::NameChanged) ++seen;
  };
  QWidget probe;
  const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(watch);
  QAccessibleEvent known(&probe, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&known);
  const bool watched = seen == 1;
  probe.setWindowTitle(QStringLiteral("?"));
  QAccessible::installUpdateHandler(previous);
  if (watched) qtAnnouncesTitles = seen > 1 ? 1 : 0;
}

// Asks once Qt's accessibility turns on, if the answer is not known by then.
class AskWhenAccessibilityTurnsOn : public QAccessible::ActivationObserver {
 public:
  void accessibilityActiveChanged(bool active) override {
    if (active && qtAnnouncesTitles < 0) AskWhetherQtAnnouncesWindowTitles();
  }
};

}  // namespace

void LearnWhetherQtAnnouncesWindowTitles() {
  if (qtAnnouncesTitles >= 0) return;
  AskWhetherQtAnnouncesWindowTitles();
  // Added for every window made while the answer is unknown: Qt drops its observers when an
  // application object goes, and keeps one entry of each.
  static AskWhenAccessibilityTurnsOn observer;
  if (qtAnnouncesTitles < 0) QAccessible::installActivationObserver(&observer);
}

bool QtAnnouncesWindowTitles() { return qtAnnouncesTitles == 1; }

bool SendNameChangeOverAtSpi(QWidget& window) {
  if (!QAccessible::isActive()) return false;
  const QDBusConnection bus(QStringLiteral("a11y"));  // the bridge's, when there is one
  if (!bus.isConnected()) return false;
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&window);
  if (accessible == nullptr) return false;
  const QString prefix = QStringLiteral("/org/a11y/atspi/accessible/");
  QDBusMessage event = QDBusMessage::createSignal(
      prefix + QString::number(QAccessible::uniqueId(accessible)),
      QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange"));
  QDBusArgument application;  // the object that sends it: the application's root
  application.beginStructure();
  application << bus.baseService() << QDBusObjectPath(prefix + QStringLiteral("root"));
  application.endStructure();
  event << QStringLiteral("accessible-name") << 0 << 0
        << QVariant::fromValue(QDBusVariant(accessible->text(QAccessible::Name)))
        << QVariant::fromValue(application);
  return bus.send(event);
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

const TextLine& FormWidget::LineOf(const TFont& font) const {
  // The colour plays no part in the line.
  auto key = std::make_tuple(font.name, font.height, font.bold);
  auto found = lines_.find(key);
  if (found == lines_.end())
    found = lines_.emplace(std::move(key), TextLine(font, form_.RasterTextWidths())).first;
  return found->second;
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
  // While a modal box is open the window cannot be closed: X11 window managers send it no close
  // request then, but a Wayland compositor does (Alt+F4, its close button), and Qt 6.4 passes it
  // on. It is refused, not kept for later, and the box comes to the front.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal != nullptr && modal != this) {
    event->ignore();
    BringToFront(*modal);
    return;
  }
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
  explicit QtFormPeer(TForm& form) : widget_(std::make_unique<FormWidget>(form)) {
    // The window's icon name (_NET_WM_ICON_NAME), which task bars show for it while it is
    // minimised, is the title of the form's application: the name of the program's task-bar entry.
    widget_->setWindowIconText(qtbackend::ToQString(form.Application().Title()));
    qtbackend::LearnWhetherQtAnnouncesWindowTitles();
  }

  void SetCaption(const std::string& caption) override {
    // On the screen within the call, while the loop does not run (qtbackend::ShowTitleNow).
    widget_->setWindowTitle(qtbackend::ToQString(caption));
    qtbackend::ShowTitleNow(*widget_);
    // The window's accessible name is its title, and a screen reader learns of a new one only by
    // an event: without it, it would not know that a release began or ended. Qt 6.8 sends one of
    // its own (over AT-SPI with the new name), Qt 6.4 none: then the form sends it, over AT-SPI
    // with the new name (qtbackend::SendNameChangeOverAtSpi), elsewhere through Qt.
    if (qtbackend::QtAnnouncesWindowTitles()) return;
    if (qtbackend::SendNameChangeOverAtSpi(*widget_)) return;
    QAccessibleEvent nameChanged(widget_.get(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&nameChanged);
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
  int PixelsPerInch() const override {
    // What Qt scales itself, and by how much, it tells by the device pixel ratio.
    return LayoutPixelsPerInch(widget_->logicalDpiY(), widget_->devicePixelRatioF());
  }
  TextExtent MeasureText(const TFont& font, const std::string& text) const override {
    const qtbackend::TextLine& line = widget_->LineOf(font);
    return TextExtent{line.Width(qtbackend::ToQString(text)), line.Height()};
  }
  void* NativeHandle() const override { return static_cast<QWidget*>(widget_.get()); }
  void SetReadingOrder(const std::vector<ControlPeer*>& order) override {
    // Raising each in turn leaves the content's children (which Qt's accessibility reads as
    // the window's children) and their stacking in this order; the focus chain is untouched.
    for (ControlPeer* control : order) static_cast<QWidget*>(control->NativeHandle())->raise();
  }

 private:
  std::unique_ptr<FormWidget> widget_;
};

}  // namespace

std::unique_ptr<FormPeer> CreateFormPeer(TForm& form) { return std::make_unique<QtFormPeer>(form); }
