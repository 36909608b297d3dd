// The portable state and rules of the controls; drawing is left to their peers.
#include "toolkit/Controls.h"

#include "toolkit/Application.h"
#include "toolkit/Form.h"
#include "toolkit/Sizing.h"

// Setters keep a control's state in the portable object and pass it on to its peer, except the
// edit box's text, which lives in the peer alone. Construction has a fixed order: the base joins
// the form's tab list, the derived class makes its peer, then InitPeer hands over font, colour and
// bounds. Size changes end in SetBounds, which lets the form update its scroll range. Focus
// requests go through the form and come back as FocusGained or FocusLost.
TControl::TControl(TForm& parent, TColor color, bool tabStop)
    : parent_(parent), color_(color), tabStop_(tabStop) {
  parent_.InsertControl(*this);
}

TControl::~TControl() { parent_.RemoveControl(*this); }

void TControl::InitPeer() {
  ControlPeer& peer = Peer();
  peer.SetFont(Font());
  peer.SetColor(color_);
  peer.SetBounds(bounds_);
}

void TControl::SetBounds(const TRect& bounds) {
  if (bounds == bounds_) return;
  bounds_ = bounds;
  Peer().SetBounds(bounds_);
  parent_.ControlBoundsChanged();
}

const TFont& TControl::Font() const { return parentFont_ ? parent_.Font() : font_; }

void TControl::SetFont(const TFont& font) {
  parentFont_ = false;
  font_ = font;
  Peer().SetFont(font_);
  AdjustSize();
}

void TControl::ParentFontChanged() {
  if (!parentFont_) return;
  Peer().SetFont(parent_.Font());
  AdjustSize();
}

void TControl::SetColor(TColor color) {
  color_ = color;
  Peer().SetColor(color_);
}

// The form's record alone is not enough: Deactivated leaves ActiveControl in place, so the peer is
// asked as well.
bool TControl::Focused() const { return parent_.ActiveControl() == this && Peer().Focused(); }

void TControl::SetFocus() { parent_.FocusControl(*this, FocusCause::Other); }

// --- TStaticText ---

TStaticText::TStaticText(TForm& parent)
    : TControl(parent, parent.Color(), false), peer_(CreateStaticTextPeer(*this, parent.Peer())) {
  InitPeer();
}

TStaticText::~TStaticText() = default;

void TStaticText::SetCaption(const std::string& caption) {
  if (caption == caption_) return;  // the same text: no resize, no repaint
  caption_ = caption;
  peer_->SetText(caption_);
  AdjustSize();
}

// The pointer is not owned; TForm::RemoveControl resets it to null when the named control goes
// away.
void TStaticText::SetLabelFor(TControl* control) {
  labelFor_ = control;
  peer_->SetLabelFor(control != nullptr ? &control->Peer() : nullptr);
  Parent().ControlRelationsChanged();
}

void TStaticText::AdjustSize() {
  SetBounds(AutoSizedLabel(BoundsRect(), Parent().Peer().MeasureText(Font(), caption_)));
}

// --- TEdit ---

TEdit::TEdit(TForm& parent)
    : TControl(parent, clWindow, true), peer_(CreateEditPeer(*this, parent.Peer())) {
  InitPeer();
}

TEdit::~TEdit() = default;

std::string TEdit::Text() const { return peer_->Text(); }

void TEdit::SetText(const std::string& text) {
  if (text == peer_->Text()) return;
  peer_->SetText(text);
}

// Measures "0" rather than the text, so the height depends on the font alone; place and width
// stay.
void TEdit::AdjustSize() {
  TRect bounds = BoundsRect();
  bounds.height = EditBoxHeight(Parent().Peer().MeasureText(Font(), "0").height);
  SetBounds(bounds);
}

void TEdit::FocusGained(FocusCause cause) {
  if (cause == FocusCause::Keyboard) peer_->SelectAll();
}

// --- TButton ---

TButton::TButton(TForm& parent)
    : TControl(parent, clBtnFace, true), peer_(CreateButtonPeer(*this, parent.Peer())) {
  InitPeer();
}

TButton::~TButton() = default;

void TButton::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  peer_->SetText(caption_);
}

void TButton::Click() {
  if (onClick_) onClick_(this);
}

// A mouse click arrives outside any dispatch, unlike SpaceUp, which KeyUp already runs inside one
// and which therefore calls Click directly.
void TButton::Clicked() noexcept {
  Parent().Application().Dispatch([this] { Click(); });
}

void TButton::FocusGained(FocusCause /*cause*/) { peer_->SetDefaultLook(true); }

void TButton::FocusLost() {
  SpaceLost();
  peer_->SetDefaultLook(false);
}

// A repeat never arms the button: when Space was already held as the focus arrived, its release
// here clicks nothing.
void TButton::SpaceDown(bool autoRepeat) {
  if (!autoRepeat) SetSpaceArmed(true);
}

void TButton::SpaceUp() {
  if (!spaceArmed_) return;
  // Disarmed before the handler runs, so the button no longer looks pressed during it and a focus
  // loss it causes finds no hold to end.
  SetSpaceArmed(false);
  Click();
}

void TButton::SpaceLost() { SetSpaceArmed(false); }

void TButton::SetSpaceArmed(bool armed) {
  if (armed == spaceArmed_) return;
  spaceArmed_ = armed;
  peer_->SetPressedLook(armed);
}
