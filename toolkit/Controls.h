// The controls of a form: TControl and the static text, edit box and button built on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "toolkit/Component.h"
#include "toolkit/Peers.h"
#include "toolkit/Types.h"

class TForm;

// A control on a form. It keeps its state here (bounds, font, colour, tab order, tab stop) and
// has its backend peer draw it. The form is its owner and its parent.
class TControl : public TComponent {
 public:
  ~TControl() override;

  TForm& Parent() const { return parent_; }

  const TRect& BoundsRect() const { return bounds_; }
  void SetBounds(const TRect& bounds);

  // The control's own font, or the form's while ParentFont is true (the default).
  const TFont& Font() const;
  void SetFont(const TFont& font);  // sets ParentFont to false
  bool ParentFont() const { return parentFont_; }

  TColor Color() const { return color_; }
  void SetColor(TColor color);

  // Every control is visible and enabled, so any can take the focus; a tab stop is a property of
  // the class (the edit box and the button have one, labels do not).
  bool TabStop() const { return tabStop_; }

  bool Focused() const;
  // Moves the keyboard focus here, as a program would (not by keyboard or mouse).
  void SetFocus();

  virtual ControlPeer& Peer() const = 0;

  // Called by the form when the form's font changed, or after scaling: a control that takes the
  // form's font takes the new one and sizes itself to it again.
  void ParentFontChanged();
  // Applies the control's own sizing rule (auto-size); called by the form once it is built.
  virtual void AdjustSize() {}
  // The focus arrived here (cause given) or left.
  virtual void FocusGained(FocusCause /*cause*/) {}
  virtual void FocusLost() {}

 protected:
  // Registers with the parent's tab order; the derived class makes its peer and then calls
  // InitPeer to hand the peer the state.
  TControl(TForm& parent, TColor color, bool tabStop);
  void InitPeer();

 private:
  TForm& parent_;
  TRect bounds_;
  TFont font_;
  bool parentFont_ = true;
  TColor color_;
  bool tabStop_;
};

// A one-line label. It takes its text's width and line height plus 4 pixels, growing to the right
// and downwards. Setting the text it already shows does nothing.
class TStaticText : public TControl {
 public:
  explicit TStaticText(TForm& parent);
  ~TStaticText() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  // The control of the same form that this label names (the edit box it stands before, the value
  // it heads); null for none. Assistive technology reads the label as that control's name, and
  // the form reads the two together (TForm::ReadingOrder).
  TControl* LabelFor() const { return labelFor_; }
  void SetLabelFor(TControl* control);

  StaticTextPeer& Peer() const override { return *peer_; }
  void AdjustSize() override;

 private:
  std::string caption_;
  TControl* labelFor_ = nullptr;
  std::unique_ptr<StaticTextPeer> peer_;
};

// A one-line edit box. Its height follows its font, and its whole text is selected when it gets
// the focus by keyboard.
class TEdit : public TControl {
 public:
  explicit TEdit(TForm& parent);
  ~TEdit() override;

  // What the user typed, exactly.
  std::string Text() const;
  void SetText(const std::string& text);

  EditPeer& Peer() const override { return *peer_; }
  void AdjustSize() override;
  void FocusGained(FocusCause cause) override;

 private:
  std::unique_ptr<EditPeer> peer_;
};

// A push button. OnClick runs on a mouse click, on Enter without Shift, Ctrl or Alt while it has
// the focus, and on the release of Space pressed on it. It looks like the default button while
// it has the focus.
class TButton : public TControl {
 public:
  explicit TButton(TForm& parent);
  ~TButton() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  void SetOnClick(TNotifyEvent handler) { onClick_ = std::move(handler); }

  // Runs OnClick here and now; the caller is inside a dispatch.
  void Click();
  // Backend entry point: a completed mouse click. Runs Click through the application's dispatch.
  void Clicked() noexcept;

  ButtonPeer& Peer() const override { return *peer_; }
  void FocusGained(FocusCause cause) override;
  void FocusLost() override;

  // Space held on the button: the release that ends the hold clicks, once; repeated presses
  // change nothing, and a release after the focus or the window's activation has left clicks
  // nothing. Called by the form's key rule inside its dispatch, with the keys a person pressed: a
  // backend whose window system reports a held key otherwise (X11's release/press pairs) turns
  // them into these first.
  void SpaceDown(bool autoRepeat);
  void SpaceUp();
  // Ends a hold without a click: its release goes to another window.
  void SpaceLost();

 private:
  void SetSpaceArmed(bool armed);

  std::string caption_;
  TNotifyEvent onClick_;
  bool spaceArmed_ = false;
  std::unique_ptr<ButtonPeer> peer_;
};
