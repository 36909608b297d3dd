// The Qt 6 Widgets backend's own declarations: conversions and the widgets behind the peers.
//
// What it covers of the peer contract (toolkit/Peers.h):
//   application: the whole of it. The loop is QApplication's; a timer fires from the loop only
//     when it is free, once for periods that fell due while it was busy, and goes on behind the
//     report box (each tick runs under a fresh timer). The report box is a QMessageBox with the
//     stop icon and one OK, application-modal, owned by the active window (else the program's
//     first visible one), kept in front of the program's windows while open (on Wayland too,
//     where the compositor, not Qt, moves the focus: BringToFront); a close request to the main
//     window meanwhile is refused; the activation goes back to that window when it closes.
//     Qt's own command-line options (-platform, -display, ...) are taken out of argc and argv.
//     A locale change that Qt reports reaches TApplication::SettingsChanged.
//   form: the whole of it. The caption is on the screen within SetCaption (ShowTitleNow), on
//     X11 and on Wayland, with the compositor's title bar or Qt's own; the window's accessible
//     name follows it.
//     The outer bounds include the frame, which is known only once a window manager has framed
//     the window: then, once, the client area is sized again so that the outer size holds.
//     The resolution is the screen's logical one, with Qt's own high-DPI scaling off unless
//     the user turns it on (QT_ENABLE_HIGHDPI_SCALING), so that the form scales only once.
//   keys: every key of a control reaches TForm::KeyDown/KeyUp before Qt's handling
//     (ControlInput), with the X server's time stamp; a held key's release that the X server
//     pairs with a repeated press is told from a real release by that press.
//   static texts: a QLabel that draws its one line by TextLine, so that labels of Chinese
//     characters and of Latin letters share a baseline; no focus mark.
// What it cannot do:
//   the start-up show state: Linux desktops pass none, so StartupWindowState is always wsNormal;
//   the button's colour: it is drawn by the style (SetColor does nothing for it);
//   a change of resolution while the window is open (another screen, another scale): nothing
//     tells the form, which keeps the size it was laid out at;
//   on Wayland, the window's place: the compositor places windows.
#pragma once

#include <QAccessible>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMargins>
#include <QObject>
#include <QPainter>
#include <QScrollArea>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "toolkit/Peers.h"
#include "toolkit/Sizing.h"
#include "toolkit/Types.h"

class TControl;
class TForm;

namespace qtbackend {

inline QString ToQString(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string FromQString(const QString& text) { return text.toUtf8().toStdString(); }

// A plain colour as it is; a system colour from the application's palette.
QColor ToQColor(TColor color);

// The window's faces mapped to faces with the same metrics here: "MS Sans Serif" becomes
// DejaVu Sans Condensed (a line of 13 px at 11 px, 19 px at 16 px; Latin widths close to
// MS Sans Serif's); Chinese characters come from Noto Sans CJK TC (one em wide: 16 px at 16 px).
QFont ToQFont(const TFont& font);

// One line of text in a font as the static texts draw it and the toolkit measures it. Every
// character stands on one baseline, the main face's ascent below the top, and the line is the
// main face's ascent plus descent high, whichever face a character comes from: a label of
// Chinese characters and one of Latin letters on the same row read as one line. (Qt's own
// layout would lower the baseline of any line holding a Chinese character to the taller ascent
// of the Chinese face.) The characters the main face has are drawn narrowed to the widths of
// "MS Sans Serif" (LatinNarrowing, on the window's raster widths); the others come from the
// fallback faces at their own width.
class TextLine {
 public:
  TextLine(const TFont& font, const RasterWidths& raster);
  int Ascent() const { return ascent_; }
  int Height() const { return height_; }
  int Width(const QString& text) const;
  // Draws text with its line's top-left corner at the painter's origin.
  void Draw(QPainter& painter, const QString& text) const;

 private:
  // Calls run(text, fromMainFace) for each stretch of characters from one face.
  template <class Run>
  void ForEachRun(const QString& text, Run run) const;

  QFont main_;
  QFont fallback_;
  QFontMetricsF mainMetrics_;
  QFontMetricsF fallbackMetrics_;
  qreal mainScale_;
  int ascent_;
  int height_;
};

// The top-level window: a scroll area over a content widget that holds the controls.
class FormWidget : public QWidget {
 public:
  explicit FormWidget(TForm& form);
  QWidget* Content() const { return content_; }
  // Screen place and outer size; the client size is the outer size less the frame, which is
  // known only once a window manager has framed the window.
  void SetOuterBounds(const TRect& bounds);
  void SetBackground(const QColor& color);
  // The line of a font, made at its first use and kept for the window's life: the form measures
  // its labels with it (again on every tick that changes a figure) and the labels draw with it.
  const TextLine& LineOf(const TFont& font) const;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ApplyOuterBounds();

  TForm& form_;
  QScrollArea* scrollArea_;
  QWidget* content_;
  TRect outer_;
  QMargins appliedFrame_;
  mutable std::map<std::tuple<std::string, int, bool>, TextLine> lines_;
  bool frameSettled_ = false;
};

// Our accessible interfaces: the window (a frame), the edit box, the report box. Installed by the
// application peer once its QApplication is built, as Qt's own factory is then.
QAccessibleInterface* FormAccessibleFactory(const QString& className, QObject* object);
QAccessibleInterface* EditAccessibleFactory(const QString& className, QObject* object);
void InstallAccessibleFactories();

// The edit box's widget. Assistive technology reads it through an interface of ours
// (QtEditAccessible.cpp) instead of Qt's own line-edit interface, whose text items by word and
// sentence can hang the program.
class EditWidget : public QLineEdit {
 public:
  explicit EditWidget(QWidget* parent);
};

// Puts a window's new title on the screen at once, without the loop: on Wayland it sends the
// title to the compositor and, where Qt draws the title bar itself, hands over a frame with the
// title bar drawn anew (QtWindowSystem.cpp). On X11 setWindowTitle does it all.
void ShowTitleNow(QWidget& window);

// Shows a window in front of the program's others with the focus, un-minimised: on X11 raised
// and activated; on Wayland, where a client cannot take the focus, mapped anew, which the
// compositors give the focus (QtWindowSystem.cpp).
void BringToFront(QWidget& window);

// Tells assistive technology over AT-SPI that a window's name (its title) changed, in an event
// that carries the new name: "object:property-change:accessible-name" from the window, as Qt's
// bridge would send it but with the name itself where Qt 6 (6.4 up to the newest seen) puts a
// reference to the window. With only a reference a reader must ask the program for the name, which
// the program answers only when it is free again: a title set at the start of a long synchronous
// action (a release) is read after the action, as the title set at its end; Orca 43 refuses the
// reference outright ("bad content sent to speak()") and speaks nothing. The event goes on the
// bridge's own connection to the accessibility bus (Qt names it "a11y") under the path where the
// bridge shows the window, so readers take it for the bridge's; that connection writes from its
// own thread, so the event leaves the process at once, while the main thread goes on with the
// action (nothing here runs the event loop). False, with nothing sent, where there is no AT-SPI
// bridge connection (accessibility off, another platform): Qt's own event is the way there.
bool SendNameChangeOverAtSpi(QWidget& window);

// Whether Qt itself tells assistive technology of a widget's new window title (a NameChanged
// update): Qt 6.8 does, Qt 6.4 does not. False until LearnWhetherQtAnnouncesWindowTitles knows.
bool QtAnnouncesWindowTitles();

// Asks Qt the question above, once a window is made, so that no caption change (one of them
// starts a release) waits for it: asked of a hidden scratch widget, with Qt's accessibility
// updates watched (and kept from any bridge) for that moment, and remembered. Where the watch
// sees not even an update sent to it (Qt 6.4 with accessibility off, when no update reaches
// anyone), asked again when Qt's accessibility turns on, which happens in the event loop.
void LearnWhetherQtAnnouncesWindowTitles();

// Routes a control's keys and focus changes to the portable rules before Qt sees them, as the
// keys a person pressed. Key events carry the X server's time stamp, and the X server repeats a
// held key as release/press pairs with one time stamp; Qt's own isAutoRepeat misses pairs whose
// press it has not read yet when the release is handled (its reader thread lags under load). So
// a Space release with a time stamp is held back here: the press of its pair (same time stamp)
// shows the key is still held, and the rules see a repeated press instead; another key, the
// focus leaving, or kRepeatPressWait without that press shows it was real, and the rules get it
// then. A release without a time stamp goes to the rules at once.
class ControlInput : public QObject {
 public:
  ControlInput(TControl& control, QWidget& widget);

  // Longer than the reader thread's lag on a loaded machine, short enough to feel immediate.
  static constexpr int kRepeatPressWait = 100;  // milliseconds

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Hands a held-back Space release to the rules, if there is one.
  void ReleaseHeldSpace();

  TControl& control_;
  QTimer heldSpaceWait_;
  bool spaceReleaseHeld_ = false;
  std::uint32_t heldSpaceTime_ = 0;  // the held-back release's time stamp
  ShiftState heldSpaceShift_;
};

}  // namespace qtbackend
