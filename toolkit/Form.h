// TForm: a top-level window with its controls, the focus and key rules, and scaling.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/Component.h"
#include "toolkit/Controls.h"
#include "toolkit/Peers.h"
#include "toolkit/Sizing.h"
#include "toolkit/Types.h"

class TApplication;

// A window made hidden at construction; a derived form creates its controls in its constructor
// and ends it with Loaded(). Places and sizes are given for a 96 pixels-per-inch display;
// Loaded() scales them to the display the form is on.
//
// Keys (KeyDown/KeyUp, called by the backend for each key of a control; true = consumed):
//   Tab / Shift+Tab anywhere: the next / previous control with a tab stop, wrapping.
//   Right, Down / Left, Up on a button or static text: the next / previous control in tab order
//     with or without tab stop, wrapping. In the edit box the arrows are left to it (the caret).
//   Enter without Shift, Ctrl or Alt on a button: click, at every press (held, at every
//     repeat). Enter elsewhere: nothing.
//   Space on a button: click when released, once per hold (TButton::SpaceUp); a hold that the
//     window's activation leaves ends without a click (Deactivated). Escape: nothing.
// The backend reports the keys a person pressed and released: a held key is one press, repeated
// presses marked autoRepeat, and one release at the end, however its window system reports it.
class TForm : public TComponent {
 public:
  explicit TForm(TComponent& owner);
  ~TForm() override;

  const std::string& Caption() const { return caption_; }
  // Shown in the title bar at once, even while the event loop does not run.
  void SetCaption(const std::string& caption);

  // Screen place and outer size (frame included).
  const TRect& BoundsRect() const { return bounds_; }
  void SetBounds(const TRect& bounds);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  // The form font, which every control with ParentFont uses.
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& font);
  // The widths of the form's Latin texts in the raster face, which a stand-in face keeps
  // (LatinNarrowing). Set before the controls are made: the backend measures with it from the
  // first label on.
  const RasterWidths& RasterTextWidths() const { return rasterWidths_; }
  void SetRasterTextWidths(const RasterWidths& widths);

  TWindowState WindowState() const { return windowState_; }
  void SetWindowState(TWindowState state) { windowState_ = state; }

  // Makes the window visible in its window state; the focus goes to the first control in tab
  // order that can take it and has a tab stop, unless a control already has it.
  void Show();

  // The controls in tab order, which is the order they were created in.
  const std::vector<TControl*>& TabList() const { return tabList_; }
  // The controls in the order a reader goes through them: in creation order, except that a
  // label that names a control is followed directly by it (a fixed label, then its value; the
  // amount label, then the edit box). The tab order stays as it is.
  std::vector<TControl*> ReadingOrder() const;
  TControl* ActiveControl() const { return activeControl_; }
  // The control with a tab stop after (forward) or before `from` in tab order, wrapping; with
  // tabStopsOnly false, any control that can take the focus. Null when there is none.
  TControl* FindNextControl(const TControl* from, bool forward, bool tabStopsOnly) const;
  // Moves the focus to control with the cause given (the edit box's AutoSelect acts on Keyboard).
  void FocusControl(TControl& control, FocusCause cause);

  // The extent of the controls: their furthest right and bottom edges.
  TextExtent ControlsExtent() const;

  FormPeer& Peer() const { return *peer_; }
  // The application that owns the form: it dispatches the form's events and ends with it.
  TApplication& Application() const { return application_; }

  // Backend entry points.
  bool KeyDown(TControl& target, Key key, ShiftState shift, bool autoRepeat) noexcept;
  bool KeyUp(TControl& target, Key key, ShiftState shift) noexcept;
  void FocusEntered(TControl& control, FocusCause cause) noexcept;
  // The window lost the activation (another window, or the report box, takes the keys): a Space
  // held on the focused button ends without a click. The focus stays where it is, to be given
  // back when the window is active again.
  void Deactivated() noexcept;
  // The window is now on a display of another resolution (PixelsPerInch of the peer): the form
  // font, the controls and their own fonts scale anew by the same rule as at construction,
  // from the places, sizes and fonts the form was built with.
  void DisplayChanged() noexcept;
  // The user asked to close the window. Returns whether the backend may hide it; closing the main
  // form ends the application instead, leaving the window as it is until the loop has ended.
  bool CloseQuery() noexcept;

  // For TControl: tab order bookkeeping and the layout after a control's change.
  void InsertControl(TControl& control);
  void RemoveControl(TControl& control) noexcept;
  void ControlBoundsChanged();
  // A label now names another control: the peer gets the reading order anew.
  void ControlRelationsChanged();

 protected:
  // Ends the derived constructor: scales to the display, auto-sizes the controls and sets the
  // scroll range.
  void Loaded();

 private:
  void ScaleToDisplay();

  // A control's place and own font height as built, before any scaling.
  struct DesignedControl {
    TControl* control;
    TRect bounds;
    int fontHeight;
  };

  std::string caption_;
  TRect bounds_;
  TColor color_ = clBtnFace;
  TFont font_;
  RasterWidths rasterWidths_;
  TWindowState windowState_ = TWindowState::wsNormal;
  bool loaded_ = false;
  TextExtent scrollRange_{-1, -1};  // what the peer was last given; none yet
  int designFontHeight_ = -11;
  std::vector<DesignedControl> designed_;
  std::vector<TControl*> tabList_;
  TControl* activeControl_ = nullptr;
  TApplication& application_;
  std::unique_ptr<FormPeer> peer_;
};
