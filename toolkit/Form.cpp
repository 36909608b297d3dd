// TForm: the window's portable state, the focus order and keys, scaling and layout.
#include "toolkit/Form.h"

#include <algorithm>
#include <cassert>

#include "toolkit/Application.h"
#include "toolkit/Sizing.h"

// Holds the window's portable state and links its controls, its peer and the application. Controls
// enter tabList_ as they are created; Loaded then records their designed places and font heights,
// scales them and switches on scroll range and reading order updates, which are ignored until
// then. Moving the focus is a round trip: FocusControl asks the peer, and FocusEntered updates
// activeControl_ when the peer reports back. Key, focus, activation and display events run inside
// the application's Dispatch. The lists hold plain pointers, which RemoveControl takes out when a
// control is destroyed.
TForm::TForm(TComponent& owner)
    : application_(ApplicationOwning(owner)), peer_(CreateFormPeer(*this)) {
  assert(&owner == &application_ && "a form is owned by the application");
  peer_->SetColor(color_);
}

TForm::~TForm() {
  // The controls' peers live inside the window's peer: destroy them first.
  activeControl_ = nullptr;
  loaded_ = false;  // no more layout or reading order for the controls going away
  // Left to the base class, this would come too late: peer_ is a member of TForm and is destroyed
  // before TComponent's destructor runs. The controls also still need tabList_ and designed_ for
  // RemoveControl.
  DestroyComponents();
}

void TForm::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  peer_->SetCaption(caption_);
}

void TForm::SetBounds(const TRect& bounds) {
  bounds_ = bounds;
  peer_->SetOuterBounds(bounds_);
}

void TForm::SetColor(TColor color) {
  color_ = color;
  peer_->SetColor(color_);
}

// Labels size themselves from measured text, so widths set after the first control would leave
// earlier sizes based on the old ones.
void TForm::SetRasterTextWidths(const RasterWidths& widths) {
  assert(tabList_.empty() && "the backend has measured no text of the form yet");
  rasterWidths_ = widths;
}

void TForm::SetFont(const TFont& font) {
  font_ = font;
  // font_ must already hold the new font here, because each control reads it back through Font().
  // Controls with a font of their own ignore the call.
  for (TControl* control : tabList_) control->ParentFontChanged();
}

// Runs once, after the last control is made: a second call would record scaled sizes as the
// design, and a control added later gets no entry in designed_, so ScaleToDisplay would not place
// it.
void TForm::Loaded() {
  designFontHeight_ = font_.height;
  for (TControl* control : tabList_) {
    designed_.push_back({control, control->BoundsRect(), control->Font().height});
  }
  ScaleToDisplay();
  for (TControl* control : tabList_) control->AdjustSize();
  // Set only now, so that the many SetBounds calls above do not each report a scroll range; the
  // two calls below report the finished layout.
  loaded_ = true;
  ControlBoundsChanged();
  ControlRelationsChanged();
}

// With label A naming C, and creation order A, B, C, the result is A, C, B: A brings C along, and
// C's own turn is skipped because it is in named. When two labels name one control, it follows the
// first, since add drops repeats.
std::vector<TControl*> TForm::ReadingOrder() const {
  std::vector<TControl*> named;  // the controls that follow their label
  for (TControl* control : tabList_) {
    if (const auto* label = dynamic_cast<const TStaticText*>(control); label && label->LabelFor())
      named.push_back(label->LabelFor());
  }
  std::vector<TControl*> order;
  auto add = [&](TControl* control) {
    if (std::find(order.begin(), order.end(), control) == order.end()) order.push_back(control);
  };
  for (TControl* control : tabList_) {
    const auto* label = dynamic_cast<const TStaticText*>(control);
    if (label != nullptr && label->LabelFor() != nullptr) {
      add(control);
      add(label->LabelFor());
    } else if (std::find(named.begin(), named.end(), control) == named.end()) {
      add(control);
    }
  }
  return order;
}

void TForm::ControlRelationsChanged() {
  if (!loaded_) return;  // Loaded hands the order over once the window is built
  std::vector<ControlPeer*> peers;
  for (TControl* control : ReadingOrder()) peers.push_back(&control->Peer());
  peer_->SetReadingOrder(peers);
}

void TForm::DisplayChanged() noexcept {
  application_.Dispatch([this] {
    if (!loaded_) return;  // Loaded scales to the display the window is on by then
    ScaleToDisplay();
    for (TControl* control : tabList_) control->AdjustSize();
    ControlBoundsChanged();
  });
}

// The form font comes first, because the height of its text, measured on the current display,
// decides how the bounds and the controls' own fonts scale.
void TForm::ScaleToDisplay() {
  // Always from the form as built, so that moving between displays does not pile up roundings.
  const int pixelsPerInch = peer_->PixelsPerInch();
  TFont font = font_;
  font.height = pixelsPerInch == kDesignPixelsPerInch
                    ? designFontHeight_
                    : ScaledFontHeight(designFontHeight_, pixelsPerInch);
  if (font.height != font_.height) SetFont(font);
  const int textHeight = peer_->MeasureText(font_, "0").height;
  const bool scaled = textHeight != kDesignTextHeight;
  for (const DesignedControl& designed : designed_) {
    TControl& control = *designed.control;
    // Replaces any size that SetFont's auto-sizing has just given the control, which is why both
    // callers run AdjustSize again afterwards.
    control.SetBounds(scaled ? ScaledBounds(designed.bounds, textHeight) : designed.bounds);
    if (!control.ParentFont()) {
      TFont own = control.Font();
      own.height = scaled ? ScaledFontHeightInPoints(designed.fontHeight, textHeight, pixelsPerInch)
                          : designed.fontHeight;
      if (own.height != control.Font().height) control.SetFont(own);
    }
  }
}

TextExtent TForm::ControlsExtent() const {
  TextExtent extent;
  for (const TControl* control : tabList_) {
    extent.width = std::max(extent.width, control->BoundsRect().Right());
    extent.height = std::max(extent.height, control->BoundsRect().Bottom());
  }
  return extent;
}

void TForm::ControlBoundsChanged() {
  if (!loaded_) return;
  const TextExtent extent = ControlsExtent();
  // A tick that resizes a label mostly leaves the controls' extent as it was: the peer
  // (scroll bars) is told only of a change.
  if (extent == scrollRange_) return;
  scrollRange_ = extent;
  peer_->SetScrollRange(extent.width, extent.height);
}

void TForm::Show() {
  peer_->Show(windowState_);
  // A form shown again keeps its active control. The cause Other means that an edit box focused
  // here does not select its text.
  if (activeControl_ == nullptr) {
    if (TControl* first = FindNextControl(nullptr, true, true))
      FocusControl(*first, FocusCause::Other);
  }
}

void TForm::InsertControl(TControl& control) { tabList_.push_back(&control); }

void TForm::RemoveControl(TControl& control) noexcept {
  if (activeControl_ == &control) activeControl_ = nullptr;
  std::erase_if(designed_, [&](const DesignedControl& d) { return d.control == &control; });
  std::erase(tabList_, &control);
  // Labels must not keep pointing at the control being destroyed. SetLabelFor may ask for a new
  // reading order, so the control has to be out of tabList_ first.
  for (TControl* other : tabList_) {
    if (auto* label = dynamic_cast<TStaticText*>(other); label && label->LabelFor() == &control)
      label->SetLabelFor(nullptr);
  }
}

TControl* TForm::FindNextControl(const TControl* from, bool forward, bool tabStopsOnly) const {
  const int count = static_cast<int>(tabList_.size());
  if (count == 0) return nullptr;
  int start = -1;
  for (int i = 0; i < count; ++i) {
    if (tabList_[i] == from) start = i;
  }
  // From nothing, forward starts before the first control and backward after the last.
  if (start < 0) start = forward ? -1 : count;
  for (int step = 1; step <= count; ++step) {
    // Adding count before the second % keeps the index from going negative: with 3 controls,
    // backward from 0 gives -1, then 2, and forward from 2 gives 3, then 0. The last step lands on
    // the starting control itself, so a lone tab stop is its own successor.
    const int index = ((forward ? start + step : start - step) % count + count) % count;
    TControl* candidate = tabList_[index];
    if (!tabStopsOnly || candidate->TabStop()) return candidate;
  }
  return nullptr;
}

void TForm::FocusControl(TControl& control, FocusCause cause) {
  // The peer reports the move back through FocusEntered, which does the bookkeeping.
  control.Peer().SetFocus(cause);
}

void TForm::FocusEntered(TControl& control, FocusCause cause) noexcept {
  application_.Dispatch([&] {
    // A repeated report for the active control changes nothing, so its text is not selected again.
    // Otherwise the old control is told first, which ends a Space hold on it without a click.
    if (activeControl_ == &control) return;
    if (activeControl_ != nullptr) activeControl_->FocusLost();
    activeControl_ = &control;
    control.FocusGained(cause);
  });
}

void TForm::Deactivated() noexcept {
  application_.Dispatch([&] {
    // With no active control the cast yields null and nothing happens.
    if (auto* button = dynamic_cast<TButton*>(activeControl_)) button->SpaceLost();
  });
}

namespace {
bool IsButton(const TControl& control) { return dynamic_cast<const TButton*>(&control) != nullptr; }
bool IsStaticText(const TControl& control) {
  return dynamic_cast<const TStaticText*>(&control) != nullptr;
}
}  // namespace

bool TForm::KeyDown(TControl& target, Key key, ShiftState shift, bool autoRepeat) noexcept {
  bool consumed = false;
  application_.Dispatch([&] {
    auto moveFocus = [&](bool forward, bool tabStopsOnly) {
      if (TControl* next = FindNextControl(&target, forward, tabStopsOnly)) {
        FocusControl(*next, FocusCause::Keyboard);
      }
      // The key counts as consumed even when there is no control to move to.
      consumed = true;
    };
    const bool arrowsMoveFocus = IsButton(target) || IsStaticText(target);
    switch (key) {
      case Key::Tab:
        if (!shift.ctrl && !shift.alt) moveFocus(!shift.shift, true);
        break;
      case Key::Right:
      case Key::Down:
        if (arrowsMoveFocus) moveFocus(true, false);
        break;
      case Key::Left:
      case Key::Up:
        if (arrowsMoveFocus) moveFocus(false, false);
        break;
      case Key::Enter:
        // Set before Click, so the key stays consumed however the handler ends. In an edit box,
        // too, Enter is swallowed without effect.
        consumed = true;
        if (auto* button = dynamic_cast<TButton*>(&target); button && !shift.Any()) {
          button->Click();
        }
        break;
      case Key::Space:
        // Only arms the button; the click follows in KeyUp. In an edit box Space stays unconsumed,
        // so the native handling can type it.
        if (auto* button = dynamic_cast<TButton*>(&target)) {
          consumed = true;
          button->SpaceDown(autoRepeat);
        } else if (IsStaticText(target)) {
          consumed = true;
        }
        break;
      case Key::Escape:
        consumed = true;
        break;
      case Key::Other:
        break;
    }
  });
  return consumed;
}

bool TForm::KeyUp(TControl& target, Key key, ShiftState /*shift*/) noexcept {
  bool consumed = false;
  application_.Dispatch([&] {
    auto* button = dynamic_cast<TButton*>(&target);
    if (key != Key::Space || button == nullptr) return;
    // The release is consumed even if no hold is armed; SpaceUp decides whether it clicks.
    consumed = true;
    button->SpaceUp();
  });
  return consumed;
}

bool TForm::CloseQuery() noexcept {
  if (application_.MainForm() != this) return true;
  application_.Terminate();
  return false;
}
