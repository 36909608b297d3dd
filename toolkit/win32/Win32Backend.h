// The Win32 peers of the toolkit: one native window per portable object, wide calls only.
//
// What it covers of the peer contract (toolkit/Peers.h):
//   application: the whole of it. The loop is GetMessageW's; a timer's WM_TIMER comes only when
//     the queue is otherwise empty and merges while the thread is busy. The start-up show state
//     is the process's STARTUPINFO. The report box is MessageBoxW with MB_OK | MB_ICONERROR,
//     owned by the application window, which also carries the task-bar entry and hears
//     WM_SETTINGCHANGE.
//   form: the whole of it. The caption reaches the screen within SetCaption; the resolution is
//     the window's monitor's (GetDpiForWindow, or the system's before Windows 10 1607), and a
//     WM_DPICHANGED makes the form scale anew and take the place Windows suggests.
//   keys: every key of a control reaches TForm::KeyDown/KeyUp before the native handling, with
//     the repeat bit of WM_KEYDOWN. Windows sends a held key as repeated presses and one
//     release, so no time stamps are passed and no release needs confirming.
//   static texts: the system's STATIC class (a label to Windows' accessibility), subclassed to
//     draw by TextLine; no focus mark, as asked.
// What it cannot do:
//   the colour of the edit box and the button: they are the system's EDIT and BUTTON, drawn in
//     the system's window and button colours (SetColor does nothing for them);
//   command-line options: Windows has no standard ones, so argc and argv are left as they are.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "toolkit/Peers.h"
#include "toolkit/win32/Win32.h"

class TControl;

namespace win32 {

// The application object's hidden window: it owns the main form and the report box, carries
// the application title and hears the system's broadcasts (a change of the user's settings).
class ApplicationWindow final : public ApplicationPeer, public WindowObject {
 public:
  explicit ApplicationWindow(TApplication& application);
  ~ApplicationWindow() override;

  std::string ExecutableFileName() const override;
  TWindowState StartupWindowState() const override;
  void RunLoop() override;
  void Quit() override;
  void ShowErrorBox(const std::string& title, const std::string& text) noexcept override;
  void CancelMouseCapture() noexcept override;

  // The peer of the running application (there is one per process).
  static ApplicationWindow& Current();
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // Shows the task-bar entry, minimised (only the entry) or not.
  void ShowApplication(TWindowState state);
  // Minimises the application: the main form hides, the task-bar entry stays.
  void Minimize();
  // Shows the main form again and activates it.
  void Restore();

 private:
  HWND MainFormHandle() const;

  TApplication& application_;
};

class NativeControl;

// A top-level window whose client area holds the controls and scrolls when they do not fit.
class FormWindow final : public FormPeer, public WindowObject {
 public:
  explicit FormWindow(TForm& form);
  ~FormWindow() override;

  void SetCaption(const std::string& caption) override;
  void SetOuterBounds(const TRect& bounds) override;
  void SetColor(TColor color) override;
  void SetScrollRange(int width, int height) override;
  void Show(TWindowState state) override;
  int PixelsPerInch() const override;
  TextExtent MeasureText(const TFont& font, const std::string& text) const override;
  void* NativeHandle() const override { return window_; }
  // The font's LatinScale for this form's raster widths, worked out once per font.
  double LatinScaleOf(HDC dc, const TFont& font) const;
  void SetReadingOrder(const std::vector<ControlPeer*>& order) override;

  TForm& Form() const { return form_; }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // How far the content is scrolled: a control at content x shows at client x - offset.
  POINT ScrollOffset() const { return scroll_; }
  void AddControl(NativeControl& control);
  void RemoveControl(NativeControl& control) noexcept;

 private:
  void UpdateScrollBars();
  // A scroll bar's request (SB_LINEUP, SB_THUMBTRACK, ...) on bar SB_HORZ or SB_VERT.
  void Scroll(int bar, int request);
  void ScrollTo(int bar, int position);
  // WM_DPICHANGED: the window is now on a display of dpi pixels per inch.
  void DisplayChanged(int dpi, const RECT& suggested);
  // WM_SYSCOMMAND; true when handled here.
  bool SystemCommand(WPARAM command);
  void FocusActiveControl();
  NativeControl* ControlOf(HWND window) const;

  TForm& form_;
  TColor color_ = clTeal;
  int dpi_ = 0;  // the resolution of the last WM_DPICHANGED; 0: the window's own
  SIZE extent_{0, 0};
  POINT scroll_{0, 0};
  bool updatingScrollBars_ = false;
  std::vector<NativeControl*> controls_;
  mutable std::map<std::tuple<std::string, int, bool>, double> latinScales_;
};

// The native side shared by every control: its child window, bounds, focus and keys.
class NativeControl : public WindowObject {
 public:
  virtual ~NativeControl() = default;
  TControl& Control() const { return control_; }
  FormWindow& Parent() const { return parent_; }

  // Places the window at its bounds, shifted by the parent's scroll offset.
  void Place();
  // A mouse click that the button finished (BN_CLICKED).
  virtual void Clicked() {}

 protected:
  NativeControl(TControl& control, FormWindow& parent) : control_(control), parent_(parent) {}
  // Finishes construction once the window exists: registers with the parent and subclasses
  // the window (SubclassProc), so that its messages come to ControlMessage.
  void Attach(HWND window);
  void Detach() noexcept;

  // The system's handling of the message being handled: calling it passes the message on
  // (DefSubclassProc) the first time and gives that result again after.
  class SystemHandling {
   public:
    SystemHandling(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
        : window_(window), message_(message), wParam_(wParam), lParam_(lParam) {}
    LRESULT operator()();

   private:
    HWND window_;
    UINT message_;
    WPARAM wParam_;
    LPARAM lParam_;
    bool done_ = false;
    LRESULT result_ = 0;
  };
  // A message of the control's window: the keys and focus (HandleInput), then the system's
  // handling. A control that draws itself handles more.
  virtual LRESULT ControlMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                 SystemHandling& system);

  void SetBoundsImpl(const TRect& bounds);
  // The text and font of a system control (EDIT, BUTTON), which draws them itself.
  void SetWindowTextImpl(const std::string& text);
  void SetWindowFontImpl(const TFont& font);
  void SetFocusImpl(FocusCause cause);
  bool FocusedImpl() const { return window_ != nullptr && ::GetFocus() == window_; }

  // The keys and focus of every control; returns true when the message is handled here.
  bool HandleInput(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // The one subclass procedure of every control. An exception is reported through the
  // application's dispatch (none unwinds through Windows' frames) and the message still gets
  // the system's handling, once: a paint or a key left unhandled would come back or be lost.
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR self);

  bool focusPending_ = false;  // SetFocus asked for the focus with focusCause_
  FocusCause focusCause_ = FocusCause::Other;

 private:
  TControl& control_;
  FormWindow& parent_;
  TRect bounds_;
  bool swallowChar_ = false;      // the key's character belongs to a key the form consumed
  bool mouseActivating_ = false;  // a click is giving the focus
};

// The peer of a control over its native window: what every control does alike, written once.
// Peer is the portable interface (StaticTextPeer, EditPeer, ButtonPeer). The derived class
// creates the window and hands it to Attach; the window goes with this object.
template <class Peer>
class ControlWindow : public Peer, public NativeControl {
 public:
  ~ControlWindow() override { Detach(); }
  void SetBounds(const TRect& bounds) override { SetBoundsImpl(bounds); }
  void SetFocus(FocusCause cause) override { SetFocusImpl(cause); }
  bool Focused() const override { return FocusedImpl(); }
  void* NativeHandle() const override { return window_; }

 protected:
  ControlWindow(TControl& control, FormWindow& parent) : NativeControl(control, parent) {}
};

// A control of the system's own (EDIT, BUTTON): it draws its text itself, in the font it is
// sent and in the system's colours, so the description's colour plays no part.
template <class Peer>
class SystemControlWindow : public ControlWindow<Peer> {
 public:
  void SetText(const std::string& text) override { this->SetWindowTextImpl(text); }
  void SetFont(const TFont& font) override { this->SetWindowFontImpl(font); }
  void SetColor(TColor) override {}

 protected:
  using ControlWindow<Peer>::ControlWindow;
};

// A label: a window of the system's static class, subclassed to draw its text by TextLine on
// the form's colour.
class StaticTextWindow final : public ControlWindow<StaticTextPeer> {
 public:
  StaticTextWindow(TStaticText& control, FormWindow& parent);
  void SetText(const std::string& text) override;
  void SetFont(const TFont& font) override;
  void SetColor(TColor color) override;
  void SetLabelFor(ControlPeer* control) override;

 protected:
  LRESULT ControlMessage(UINT message, WPARAM wParam, LPARAM lParam,
                         SystemHandling& system) override;

 private:
  void Paint();

  std::wstring text_;
  TFont font_;
  TColor color_ = clTeal;
};

class EditWindow final : public SystemControlWindow<EditPeer> {
 public:
  EditWindow(TEdit& control, FormWindow& parent);
  std::string Text() const override;
  void SelectAll() override;
};

class ButtonWindow final : public SystemControlWindow<ButtonPeer> {
 public:
  ButtonWindow(TButton& control, FormWindow& parent);
  void SetDefaultLook(bool on) override;
  void SetPressedLook(bool on) override;
  void Clicked() override;

 private:
  TButton& button_;
};

// A timer on a message-only window of its own; WM_TIMER comes at low priority and merges.
class TimerWindow final : public TimerPeer, public WindowObject {
 public:
  explicit TimerWindow(TTimer& timer);
  ~TimerWindow() override;
  bool Start(int intervalMilliseconds) override;
  void Stop() noexcept override;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  TTimer& timer_;
  bool running_ = false;
};

}  // namespace win32
