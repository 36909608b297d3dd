// The Qt application peer: QApplication, its loop, the report box, the locale change.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QMetaObject>
#include <QWindow>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "toolkit/Application.h"
#include "toolkit/qt/QtBackend.h"

namespace {

// Passes the locale change that Qt reports to the application object.
class SettingsWatcher : public QObject {
 public:
  explicit SettingsWatcher(TApplication& application) : application_(application) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::LocaleChange && watched == qApp) application_.SettingsChanged();
    return false;
  }

 private:
  TApplication& application_;
};

// Set before QApplication exists. The form scales itself to the display's resolution by the
// toolkit's rule (form font, then controls by the height of "0", the outer size kept); Qt's own
// high-DPI scaling would scale everything a second time, so it is off unless the user asks.
struct QtEnvironment {
  QtEnvironment() {
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) {
      qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    }
  }
};

// The report box. Assistive technology reads it as Qt's message box (an alert, named by its title,
// its text as its value) that also says it is modal: Qt's own interface leaves that state out,
// and a screen reader would not know that the rest of the program waits for the box.
class ReportBox : public QMessageBox {
 public:
  ReportBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons,
            QWidget* parent)
      : QMessageBox(icon, title, text, buttons, parent) {
    TakeOverAccessible();
  }

 private:
  void TakeOverAccessible();
};

class ReportBoxAccessible : public QAccessibleWidget {
 public:
  explicit ReportBoxAccessible(ReportBox* box)
      : QAccessibleWidget(box, QAccessible::AlertMessage) {}
  QString text(QAccessible::Text type) const override {
    const auto* box = static_cast<QMessageBox*>(widget());
    switch (type) {
      case QAccessible::Name: {
        const QString title = QAccessibleWidget::text(type);
        return title.isEmpty() ? box->text() : title;
      }
      case QAccessible::Value:
        return box->text();
      case QAccessible::Help:
        return box->informativeText();
      default:
        return QAccessibleWidget::text(type);
    }
  }
  QAccessible::State state() const override {
    QAccessible::State result = QAccessibleWidget::state();
    if (widget()->isModal()) result.modal = true;
    return result;
  }
};

QAccessibleInterface* ReportBoxAccessibleFactory(const QString& /*className*/, QObject* object) {
  if (auto* box = dynamic_cast<ReportBox*>(object)) return new ReportBoxAccessible(box);
  return nullptr;
}

// Qt keeps an object's interface, once made, for the object's life. Qt 6.8's QMessageBox
// constructor already asks for it, while the object is no ReportBox yet, so Qt's own factory made
// the message box's interface (no modal state) and ours would never be asked; Qt 6.4 asks first
// when the box is shown. So the box asks, once built: an interface that is not ours leaves Qt's
// cache, and the next question gets ours.
void ReportBox::TakeOverAccessible() {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(this);
  if (accessible != nullptr && dynamic_cast<ReportBoxAccessible*>(accessible) == nullptr)
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(accessible));
}

// Keeps an open report box in front of the program's other windows, as X11 window managers and
// Qt's xcb platform do for a modal box. On Wayland the compositor decides which window is active:
// a click on the main window activates it there (and Qt then drops its keys, the box's Return
// and Escape among them), and the box can be minimised on its own, which moves the focus to the
// main window too. So whenever another of the program's windows gets the focus, or the box is
// minimised, the box is brought to the front again (after the event that told of it, from the
// box's loop), once until it has the focus back. A Wayland client hears of its minimising only
// indirectly: where the compositor moves the focus to the main window (KWin 5, GNOME), by that;
// where it refuses the main window the focus while its modal box is hidden (KWin 6, which knows
// the box is modal from Qt 6.8's dialog protocol) the focus goes nowhere, and the compositor only
// suspends the box (xdg-shell's "suspended" state: Qt 6.8 takes its surface as no longer exposed).
class ModalKeeper : public QObject {
 public:
  explicit ModalKeeper(QWidget& box) : box_(box) {
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
      if (window == box_.windowHandle()) {
        bringing_ = false;
      } else if (window != nullptr) {
        BringBack();
      }
    });
    box_.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &box_) {
      if (event->type() == QEvent::WindowStateChange && box_.isMinimized()) BringBack();
      // The box's window exists once it is shown.
      if (event->type() == QEvent::Show && box_.windowHandle() != nullptr && !watchingWindow_) {
        box_.windowHandle()->installEventFilter(this);
        watchingWindow_ = true;
      }
    } else if (event->type() == QEvent::Expose && box_.isVisible() &&
               !box_.windowHandle()->isExposed() &&
               QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
      BringBack();
    }
    return false;
  }

 private:
  void BringBack() {
    if (bringing_) return;  // the focus passes through the main window meanwhile
    bringing_ = true;
    QMetaObject::invokeMethod(
        this, [this] { if (box_.isVisible()) qtbackend::BringToFront(box_); }, Qt::QueuedConnection);
  }

  QWidget& box_;
  bool bringing_ = false;
  bool watchingWindow_ = false;
};

// The window the report box belongs to: the active one, else (the compositor has not told Qt of
// the activation yet, or the program is not active) the first of the program's visible windows.
QWidget* ReportOwner() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && window->isWindow()) return window;
  }
  return nullptr;
}

}  // namespace

void qtbackend::InstallAccessibleFactories() {
  // QApplication installs the factory of Qt's own widgets as it is built, and Qt asks the
  // factories last installed first: ours go after it, again for each new QApplication (the
  // tests build several in one process).
  const QAccessible::InterfaceFactory factories[] = {qtbackend::FormAccessibleFactory,
                                                     qtbackend::EditAccessibleFactory,
                                                     ReportBoxAccessibleFactory};
  for (QAccessible::InterfaceFactory factory : factories) {
    QAccessible::removeFactory(factory);
    QAccessible::installFactory(factory);
  }
}

namespace {

class QtApplicationPeer : public ApplicationPeer {
 public:
  QtApplicationPeer(TApplication& application, int& argc, char** argv)
      : qtApplication_(argc, argv), watcher_(application) {
    // Windows stay until the portable side ends the loop (CloseQuery).
    QApplication::setQuitOnLastWindowClosed(false);
    // The window's app id on Wayland (else Qt takes the executable's name, Memrelease, for which
    // there is no desktop entry, and a compositor shows a generic icon).
    QGuiApplication::setDesktopFileName(QStringLiteral(MEMRELEASE_DESKTOP_ID));
    qtApplication_.installEventFilter(&watcher_);
    qtbackend::InstallAccessibleFactories();
    // The program's icon, if the executable carries one (see app/).
    if (QFile::exists(QStringLiteral(":/MAINICON.png"))) {
      QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON.png")));
    }
  }

  std::string ExecutableFileName() const override {
    return qtbackend::FromQString(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  }
  TWindowState StartupWindowState() const override { return TWindowState::wsNormal; }
  void RunLoop() override { QApplication::exec(); }
  void Quit() override { QCoreApplication::exit(0); }

  void ShowErrorBox(const std::string& title, const std::string& text) noexcept override {
    try {
      QPointer<QWidget> owner = ReportOwner();  // its transient parent: a compositor places it there
      ReportBox box(QMessageBox::Critical, qtbackend::ToQString(title), qtbackend::ToQString(text),
                    QMessageBox::Ok, owner);
      box.setTextFormat(Qt::PlainText);  // a message is shown as it is, never as markup
      box.setWindowModality(Qt::ApplicationModal);
      // The stop icon, the text and a plain OK: no icon of the style's on the button, and of the
      // window manager's boxes only the close box (no minimise, no maximise). After the
      // modality, which drops CustomizeWindowHint.
      box.button(QMessageBox::Ok)->setIcon(QIcon());
      box.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
      ModalKeeper keeper(box);
      box.exec();
      // Qt gives the activation back to the window that had it, and that window's focus.
      if (owner) owner->activateWindow();
    } catch (...) {
      // No memory for the box: nothing can be shown.
    }
  }

  void CancelMouseCapture() noexcept override {
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  }

 private:
  QtEnvironment environment_;  // first: before qtApplication_
  QApplication qtApplication_;
  SettingsWatcher watcher_;
};

}  // namespace

std::unique_ptr<ApplicationPeer> CreateApplicationPeer(TApplication& application, int& argc,
                                                       char** argv) {
  return std::make_unique<QtApplicationPeer>(application, argc, argv);
}
