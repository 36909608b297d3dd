// What each toolkit backend implements: one peer per portable object, made by its factory.
//
// A backend (toolkit/qt/, toolkit/win32/) defines every factory function below. A peer draws its
// portable object and feeds it input; it holds no rule of its own. Whatever a peer reports to the
// portable side (a tick, a click, a key, a focus change, a close request) goes through the
// portable object's noexcept entry points named in each interface, which run handlers only
// through TApplication::Dispatch; so no exception ever leaves into the backend's own frames.
// Texts are UTF-8. Places and sizes are pixels.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/Types.h"

class TApplication;
class TForm;
class TStaticText;
class TEdit;
class TButton;
class TTimer;
class ControlPeer;

// The application object's side of the backend: the event loop and the modal report box.
class ApplicationPeer {
 public:
  virtual ~ApplicationPeer() = default;
  // The executable's file name without its directory ("memrelease", "MEMRELEASE.EXE").
  virtual std::string ExecutableFileName() const = 0;
  // How the desktop asked the program's first window to be shown (Windows start-up info);
  // wsNormal where there is no such request.
  virtual TWindowState StartupWindowState() const = 0;
  // Runs the event loop until Quit. Must deliver timer ticks at low priority, merged while the
  // thread is busy.
  virtual void RunLoop() = 0;
  // Ends RunLoop once control is back in the loop.
  virtual void Quit() = 0;
  // A modal box with the stop icon, one OK button, the title and the text, over the active window
  // of the program; the program's other windows are disabled while it is open and get their
  // activation and focus back when it closes. Returns when it is closed. While it is open it
  // keeps delivering timer ticks and repaints (a loop of its own). Must not throw.
  virtual void ShowErrorBox(const std::string& title, const std::string& text) noexcept = 0;
  // Releases a mouse capture that a control holds, before a report box opens.
  virtual void CancelMouseCapture() noexcept = 0;
};

// A top-level window. Its controls sit in a client area that scrolls when they do not fit.
// Input: the peer calls TForm::KeyDown/KeyUp for every key press/release of its controls before
// the native handling (and skips the native handling when they return true), TForm::FocusEntered
// when a control gets the focus, and TForm::CloseQuery when the user asks to close the window
// (which it then neither hides nor destroys unless asked).
class FormPeer {
 public:
  virtual ~FormPeer() = default;
  // The title bar text. Shown on screen within this call, even when the event loop does not run
  // until much later; handles no input and runs no handler while doing so.
  virtual void SetCaption(const std::string& caption) = 0;
  // Screen place and outer size, frame and title bar included.
  virtual void SetOuterBounds(const TRect& bounds) = 0;
  virtual void SetColor(TColor color) = 0;
  // The extent of the controls (their right and bottom edges): scroll bars appear while the
  // client area is smaller, and the content scrolls by them.
  virtual void SetScrollRange(int width, int height) = 0;
  // Makes the window visible in the given state (the window is created hidden).
  virtual void Show(TWindowState state) = 0;
  // The logical resolution of the display the window is on, in pixels per inch.
  virtual int PixelsPerInch() const = 0;
  // The width of text in font and the font's line height, as the backend will draw them.
  virtual TextExtent MeasureText(const TFont& font, const std::string& text) const = 0;
  // The backend's own window object, for its own use (the parent of controls and boxes).
  virtual void* NativeHandle() const = 0;
  // Puts the controls' own objects in this order among themselves: assistive technology reads
  // them in it, and where two overlap the later one is drawn over the earlier. The order never
  // changes the tab order, which is the portable rule's.
  virtual void SetReadingOrder(const std::vector<ControlPeer*>& order) = 0;
};

// A control on a form. Bounds are relative to the form's scrolled content.
class ControlPeer {
 public:
  virtual ~ControlPeer() = default;
  virtual void SetBounds(const TRect& bounds) = 0;
  // The caption of a static text or button, the text of an edit box.
  virtual void SetText(const std::string& text) = 0;
  virtual void SetFont(const TFont& font) = 0;
  // Background colour; a static text shows its font colour on it.
  virtual void SetColor(TColor color) = 0;
  // Moves the keyboard focus to the control (which shows no focus mark for a static text). The
  // peer reports the move back through TForm::FocusEntered with the cause given.
  virtual void SetFocus(FocusCause cause) = 0;
  virtual bool Focused() const = 0;
  // The backend's own control object, for its own use and its tests; null where there is none.
  virtual void* NativeHandle() const { return nullptr; }
};

class StaticTextPeer : public ControlPeer {
 public:
  // The control this label names for assistive technology (its accessible name, where it has
  // none of its own, and the labelled-by/label-for relation); null for none.
  virtual void SetLabelFor(ControlPeer* control) = 0;
};

class EditPeer : public ControlPeer {
 public:
  // The text exactly as the user typed it.
  virtual std::string Text() const = 0;
  virtual void SelectAll() = 0;
};

// Input: the peer calls TButton::Clicked on a completed mouse click (press and release on the
// button); keys go to TForm::KeyDown/KeyUp like those of every control.
class ButtonPeer : public ControlPeer {
 public:
  // The heavy frame of the default button, shown while the button has the focus.
  virtual void SetDefaultLook(bool on) = 0;
  // The pushed-in look while Space is held on the button.
  virtual void SetPressedLook(bool on) = 0;
};

// A periodic timer. Input: the peer calls TTimer::Tick at each period through the event loop.
class TimerPeer {
 public:
  virtual ~TimerPeer() = default;
  // Starts (or restarts) the ticks with the period; false when the system has no timer left.
  virtual bool Start(int intervalMilliseconds) = 0;
  virtual void Stop() noexcept = 0;
};

// The factories, one definition each in the chosen backend. argc/argv may carry the backend's
// own standard options, which it removes.
std::unique_ptr<ApplicationPeer> CreateApplicationPeer(TApplication& application, int& argc,
                                                       char** argv);
std::unique_ptr<FormPeer> CreateFormPeer(TForm& form);
std::unique_ptr<StaticTextPeer> CreateStaticTextPeer(TStaticText& control, FormPeer& parent);
std::unique_ptr<EditPeer> CreateEditPeer(TEdit& control, FormPeer& parent);
std::unique_ptr<ButtonPeer> CreateButtonPeer(TButton& control, FormPeer& parent);
std::unique_ptr<TimerPeer> CreateTimerPeer(TTimer& timer);
