// The main window as a person uses it, over either backend: keys, clicks, what the window shows
// and the report boxes. The window tests shared by the backends are written against it; each
// backend's test binary defines OpenWindow with its own driver.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/FakeSystem.h"
#include "toolkit/Types.h"
#include "ui/Unit1.h"

// A control's picture as drawn, in rows of 0xRRGGBB.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

inline constexpr std::uint32_t RgbOf(TColor color) {
  return static_cast<std::uint32_t>(RedOf(color) << 16 | GreenOf(color) << 8 | BlueOf(color));
}

// One report box as the user saw it.
struct ReportBox {
  std::string title;
  std::string text;
  std::vector<std::string> buttons;  // their texts, without mnemonic marks
  bool stopIcon = false;
  int ticksWhileOpen = 0;  // memory queries between its opening and its closing
};

class WindowDriver {
 public:
  virtual ~WindowDriver() = default;

  // How far short of its stored width this backend may leave a label with Latin letters: the
  // stored widths are the design face's, and the face that stands in for it here has Latin
  // letters of its own widths, narrowed until none runs wider.
  virtual int LatinWidthSlack() const = 0;

  // Shows the window as the loop does when it starts, and waits until it is active.
  virtual void Show() = 0;
  virtual bool Visible() const = 0;
  // Screen place and outer size.
  virtual TRect OuterRect() const = 0;
  // The title bar's text as the window shows it.
  virtual std::string Caption() const = 0;

  // The name of the control that holds the keyboard focus as the window system sees it; "" for
  // none.
  virtual std::string FocusedName() const = 0;
  // Whether the button is drawn as the default button (heavy frame) / pushed in.
  virtual bool LooksDefault(const std::string& button) const = 0;
  virtual bool LooksPushed(const std::string& button) const = 0;

  // A key pressed and released on the focused control, with Shift, Ctrl or Alt held as given.
  virtual void Press(Key key, ShiftState shift = {}) = 0;
  // Half a key stroke on the focused control: a press (a repeat of a held key when autoRepeat),
  // or the release.
  virtual void KeyDown(Key key, bool autoRepeat) = 0;
  virtual void KeyUp(Key key) = 0;
  // Characters typed into the focused control.
  virtual void Type(const std::string& text) = 0;
  // A mouse click with the left button at a point of the control, relative to its top left.
  virtual void Click(const std::string& control, int x, int y) = 0;

  // What the control shows: a label's or a button's caption, an edit box's text.
  virtual std::string TextOf(const std::string& control) const = 0;
  // Where the control stands in the client area (scrolled to its origin), and its size.
  virtual TRect RectOf(const std::string& control) const = 0;
  // The edit box's selection as character offsets [first, last); first == last: the caret.
  virtual std::pair<int, int> SelectionOf(const std::string& edit) const = 0;
  // The font's em height in pixels, as the control shows its text: the native control's font,
  // or the one a control that draws its text itself draws it in.
  virtual int FontPixelsOf(const std::string& control) const = 0;
  // The control's picture as the screen shows it, drawn afresh.
  virtual Picture PictureOf(const std::string& control) = 0;

  // Runs the event loop for the time given.
  virtual void RunFor(int milliseconds) = 0;
  // Watches for report boxes while `action` runs: each box is read when it opens, kept open for
  // `keepOpen` milliseconds (the loop goes on behind it), then `beforeClose` runs (once, for the
  // first box) and the box's OK button is pressed.
  virtual std::vector<ReportBox> BoxesDuring(const std::function<void()>& action, int keepOpen,
                                             const std::function<void()>& beforeClose = {}) = 0;

  // Another window takes the activation, and with it the keys; then the window takes them back.
  virtual void Deactivate() = 0;
  virtual void Reactivate() = 0;
  // The user sets the window's outer size, or closes it.
  virtual void Resize(int width, int height) = 0;
  virtual bool ScrollBarsShown() const = 0;
  virtual void Close() = 0;
};

// The real application object and TForm1 on the fake system, built as the program builds them
// (hidden, the timer running). Null where this machine cannot show windows (the reason in
// `whyNot`).
std::unique_ptr<WindowDriver> OpenWindow(FakeSystem& system, std::string& whyNot);

// The control of Form1 by its name, null for none.
inline TControl* ControlNamed(const std::string& name) {
  for (TControl* control : Form1->TabList()) {
    if (control->Name() == name) return control;
  }
  return nullptr;
}
