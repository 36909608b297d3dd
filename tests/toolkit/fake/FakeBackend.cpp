// A recording backend for the portable toolkit tests.
#include "tests/toolkit/fake/FakeBackend.h"

#include <memory>

#include "toolkit/Application.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"
#include "toolkit/Sizing.h"
#include "toolkit/Timer.h"

namespace {
// Keyed by the address of the portable control, not of its peer, so a test can look up what a peer
// recorded with the control it already holds. An entry outlives its control until ResetWorld().
std::map<const void*, FakeControlState>& States() {
  static std::map<const void*, FakeControlState> states;
  return states;
}
const void* focusedControl = nullptr;
}  // namespace

// Built on first use, so it is ready whenever a test or peer first asks.
FakeWorld& World() {
  static FakeWorld world;
  return world;
}

// Assigns into the same object, so a reference from World() stays valid, while one from StateOf()
// dangles once the map is cleared.
void ResetWorld() {
  World() = FakeWorld{};
  States().clear();
  focusedControl = nullptr;
}

// An unknown control gets a fresh default entry instead of an error.
FakeControlState& StateOf(const void* control) { return States()[control]; }

TextExtent FakeMeasure(const TFont& font, const std::string& text) {
  const int em = font.height < 0 ? -font.height : font.height;
  int width = 0;
  for (unsigned char c : text) {
    if (c < 0x80) width += em / 2;
    if (c >= 0xC0) width += em;  // the lead byte of a character outside ASCII
  }
  return TextExtent{width, MulDivRound(em, 6, 5)};
}

namespace {

class FakeApplicationPeer : public ApplicationPeer {
 public:
  std::string ExecutableFileName() const override { return World().executableFileName; }
  TWindowState StartupWindowState() const override { return TWindowState::wsNormal; }
  void RunLoop() override {}
  void Quit() override { World().quitRequested = true; }
  // The box is recorded before the hook runs, so the hook already finds it in the list. The hook
  // must not throw: an exception leaving this noexcept method ends the process.
  void ShowErrorBox(const std::string& title, const std::string& text) noexcept override {
    World().boxes.emplace_back(title, text);
    if (World().whileBoxOpen) World().whileBoxOpen();
  }
  void CancelMouseCapture() noexcept override {}
};

class FakeFormPeer : public FormPeer {
 public:
  void SetCaption(const std::string& caption) override { World().captions.push_back(caption); }
  void SetOuterBounds(const TRect& bounds) override { outer = bounds; }
  void SetColor(TColor) override {}
  void SetScrollRange(int, int) override {}
  void Show(TWindowState) override {}
  // Read afresh on each call, so a test can change the display under a living form.
  int PixelsPerInch() const override { return World().pixelsPerInch; }
  TextExtent MeasureText(const TFont& font, const std::string& text) const override {
    return FakeMeasure(font, text);
  }
  void* NativeHandle() const override { return nullptr; }
  void SetReadingOrder(const std::vector<ControlPeer*>& order) override {
    World().readingOrder.assign(order.begin(), order.end());
  }
  TRect outer;
};

// Base is the peer interface and Control the portable class it serves. The peer keeps no state of
// its own beyond the reference; what it is told goes to StateOf(&control_).
template <class Base, class Control>
class FakeControlPeer : public Base {
 public:
  explicit FakeControlPeer(Control& control) : control_(control) {}
  // Without this, focusedControl would keep the address of a control that is gone, and a later
  // SetFocus would write to its entry.
  ~FakeControlPeer() override {
    if (focusedControl == &control_) focusedControl = nullptr;
  }
  void SetBounds(const TRect& bounds) override { State().bounds = bounds; }
  void SetText(const std::string& text) override {
    State().text = text;
    ++World().setTextCalls[&control_];
  }
  void SetFont(const TFont& font) override { State().font = font; }
  void SetColor(TColor) override {}
  // The form is told last. By then Focused() is already true, and a SelectAll made in answer to
  // FocusEntered is not wiped by the reset of allSelected.
  void SetFocus(FocusCause cause) override {
    if (focusedControl != nullptr && focusedControl != &control_) {
      StateOf(focusedControl).focused = false;
    }
    focusedControl = &control_;
    State().focused = true;
    State().allSelected = false;
    control_.Parent().FocusEntered(control_, cause);
  }
  bool Focused() const override { return focusedControl == &control_; }

 protected:
  FakeControlState& State() const { return StateOf(&control_); }
  Control& control_;
};

class FakeStaticTextPeer : public FakeControlPeer<StaticTextPeer, TStaticText> {
 public:
  using FakeControlPeer::FakeControlPeer;
  void SetLabelFor(ControlPeer* control) override { State().labelFor = control; }
};

class FakeEditPeer : public FakeControlPeer<EditPeer, TEdit> {
 public:
  using FakeControlPeer::FakeControlPeer;
  std::string Text() const override { return State().text; }
  void SelectAll() override { State().allSelected = true; }
};

class FakeButtonPeer : public FakeControlPeer<ButtonPeer, TButton> {
 public:
  using FakeControlPeer::FakeControlPeer;
  void SetDefaultLook(bool on) override { State().defaultLook = on; }
  void SetPressedLook(bool on) override { State().pressedLook = on; }
};

class FakeTimerPeer : public TimerPeer {
 public:
  // Nothing ticks by itself: tests call Tick() on the portable timer. A false result plays a
  // system that has run out of timers.
  bool Start(int) override { return World().timersAvailable; }
  void Stop() noexcept override {}
};

}  // namespace

// The factories stand outside the unnamed namespace because the toolkit, in other translation
// units, must be able to link to them.
std::unique_ptr<ApplicationPeer> CreateApplicationPeer(TApplication&, int&, char**) {
  return std::make_unique<FakeApplicationPeer>();
}
std::unique_ptr<FormPeer> CreateFormPeer(TForm&) { return std::make_unique<FakeFormPeer>(); }
std::unique_ptr<StaticTextPeer> CreateStaticTextPeer(TStaticText& control, FormPeer&) {
  return std::make_unique<FakeStaticTextPeer>(control);
}
std::unique_ptr<EditPeer> CreateEditPeer(TEdit& control, FormPeer&) {
  return std::make_unique<FakeEditPeer>(control);
}
std::unique_ptr<ButtonPeer> CreateButtonPeer(TButton& control, FormPeer&) {
  return std::make_unique<FakeButtonPeer>(control);
}
std::unique_ptr<TimerPeer> CreateTimerPeer(TTimer&) { return std::make_unique<FakeTimerPeer>(); }
