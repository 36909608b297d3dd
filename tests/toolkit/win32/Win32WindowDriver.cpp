// The window driver over the Win32 backend under wine: the messages that the system's input
// sends to the focused window, what the windows show read back from them.
#include <utility>

#include "Win32TestSupport.h"
#include "tests/toolkit/window/WindowDriver.h"

namespace win32test {
namespace {

// Key::Other gives 0, which stands for none of the keys named here. The switch has no default, so
// a compiler can warn when a new Key is left out.
WPARAM VirtualKeyOf(Key key) {
  switch (key) {
    case Key::Tab:
      return VK_TAB;
    case Key::Enter:
      return VK_RETURN;
    case Key::Space:
      return VK_SPACE;
    case Key::Escape:
      return VK_ESCAPE;
    case Key::Left:
      return VK_LEFT;
    case Key::Right:
      return VK_RIGHT;
    case Key::Up:
      return VK_UP;
    case Key::Down:
      return VK_DOWN;
    case Key::Other:
      break;
  }
  return 0;
}

// Holds Shift, Ctrl and Alt as given in the thread's keyboard state, where the controls read
// them, for the life of the object.
class HeldModifiers {
 public:
  // Sent messages leave the thread's key table untouched, so it is set by hand. The whole table is
  // read first so that only these three entries change; 0x80 is the bit that means "down".
  explicit HeldModifiers(ShiftState shift) {
    ::GetKeyboardState(keys_);
    keys_[VK_SHIFT] = shift.shift ? 0x80 : 0;
    keys_[VK_CONTROL] = shift.ctrl ? 0x80 : 0;
    keys_[VK_MENU] = shift.alt ? 0x80 : 0;
    ::SetKeyboardState(keys_);
  }
  // Lets all three keys go instead of restoring what was held before, so these objects must not be
  // nested: the end of the inner one would release the outer one's keys.
  ~HeldModifiers() {
    keys_[VK_SHIFT] = keys_[VK_CONTROL] = keys_[VK_MENU] = 0;
    ::SetKeyboardState(keys_);
  }

 private:
  BYTE keys_[256] = {};
};

constexpr LPARAM kFirstPress = 1;
constexpr LPARAM kRepeat = 0x40000001;  // bit 30: the key was down before
// Bits 30 and 31 with a repeat count of 1: the key was down and is now going up.
constexpr LPARAM kRelease = static_cast<LPARAM>(0xC0000001u);

// Input goes out with SendMessage, which returns only when the window has handled it, so results
// can be read at once. Pump is needed just where activation, painting or timers must catch up.
class Win32WindowDriver : public WindowDriver {
 public:
  // Builds the application object and Form1 (own), or drives the Form1 that is there.
  Win32WindowDriver(FakeSystem& system, bool own) : system_(system) {
    // application_ stays null here, which tells the destructor that the Form1 belongs to someone
    // else.
    if (!own) return;
    application_ = std::make_unique<TApplication>(argc_, argv_);
    application_->CreateForm(Form1, system.Services());
  }
  ~Win32WindowDriver() override {
    if (other_ != nullptr) ::DestroyWindow(other_);
    if (application_ == nullptr) return;
    // The form dies with the application, so the global pointer is cleared afterwards to keep the
    // next test from reaching a dead form.
    application_.reset();
    Form1 = nullptr;
  }

  // Wine's stand-in for MS Sans Serif, narrowed, leaves "canuse" 3 px short.
  int LatinWidthSlack() const override { return 3; }

  void Show() override {
    Form1->Show();
    Pump(50);
  }
  bool Visible() const override { return ::IsWindowVisible(Window()); }
  TRect OuterRect() const override {
    RECT outer;
    ::GetWindowRect(Window(), &outer);
    return RectFrom(outer);
  }
  std::string Caption() const override { return WindowText(Window()); }

  std::string FocusedName() const override {
    const HWND focused = ::GetFocus();
    for (const TControl* control : Form1->TabList()) {
      if (HandleOf(control) == focused) return control->Name();
    }
    return "";
  }
  bool LooksDefault(const std::string& button) const override {
    // The low four bits are a button type, a number and not a set of flags, so they are masked and
    // compared whole.
    return (::GetWindowLongW(Handle(button), GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
  }
  bool LooksPushed(const std::string& button) const override {
    return (::SendMessageW(Handle(button), BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
  }

  void Press(Key key, ShiftState shift) override {
    const HeldModifiers held(shift);
    // Read once, so the release goes to the window that got the press even when the press moves
    // the focus, as Tab does. KeyDown and KeyUp ask for the focus anew at each call.
    const HWND focused = ::GetFocus();
    ::SendMessageW(focused, WM_KEYDOWN, VirtualKeyOf(key), kFirstPress);
    ::SendMessageW(focused, WM_KEYUP, VirtualKeyOf(key), kRelease);
  }
  void KeyDown(Key key, bool autoRepeat) override {
    ::SendMessageW(::GetFocus(), WM_KEYDOWN, VirtualKeyOf(key), autoRepeat ? kRepeat : kFirstPress);
  }
  void KeyUp(Key key) override {
    ::SendMessageW(::GetFocus(), WM_KEYUP, VirtualKeyOf(key), kRelease);
  }
  // The characters as the keys' translation delivers them.
  void Type(const std::string& text) override {
    for (const wchar_t character : win32::Widen(text)) {
      ::SendMessageW(::GetFocus(), WM_CHAR, character, kFirstPress);
    }
  }
  void Click(const std::string& control, int x, int y) override {
    // The point is in the control's own client area, packed as two 16-bit halves: (60, 10) becomes
    // 0x000A003C.
    const HWND window = Handle(control);
    ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    ::SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }

  std::string TextOf(const std::string& control) const override {
    return WindowText(Handle(control));
  }
  TRect RectOf(const std::string& control) const override {
    return RectFrom(ClientRectInParent(Handle(control)));
  }
  std::pair<int, int> SelectionOf(const std::string& edit) const override {
    // Both ends are character positions, the last one exclusive: a selected "0" gives {0, 1}, a
    // bare caret gives two equal numbers.
    DWORD first = 0, last = 0;
    ::SendMessageW(Handle(edit), EM_GETSEL, reinterpret_cast<WPARAM>(&first),
                   reinterpret_cast<LPARAM>(&last));
    return {static_cast<int>(first), static_cast<int>(last)};
  }
  // The system's controls hold a font of their own; a label draws its text itself, in its
  // control's font, and holds none.
  int FontPixelsOf(const std::string& control) const override {
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(Handle(control), WM_GETFONT, 0, 0));
    if (font == nullptr) return -ControlNamed(control)->Font().height;
    LOGFONTW logical{};
    ::GetObjectW(font, sizeof logical, &logical);
    // A negative height measures the characters, a positive one the whole cell; the sign is
    // dropped, so -13 reads as 13.
    return logical.lfHeight < 0 ? -logical.lfHeight : logical.lfHeight;
  }
  Picture PictureOf(const std::string& control) override {
    // RDW_UPDATENOW paints before the call returns, so the pixels copied below are current.
    const HWND window = Handle(control);
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RECT client;
    ::GetClientRect(window, &client);
    return Picture{client.right, client.bottom, ClientPixels(window)};
  }

  void RunFor(int milliseconds) override { Pump(static_cast<DWORD>(milliseconds)); }

  std::vector<ReportBox> BoxesDuring(const std::function<void()>& action, int keepOpen,
                                     const std::function<void()>& beforeClose) override {
    std::vector<ReportBox> seen;
    // A shared system icon: the same handle comes back for each load, so comparing handles is
    // enough and nothing has to be destroyed.
    const HICON stop = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32513));  // IDI_ERROR
    for (const SeenBox& box :
         WatchBoxes(action, static_cast<DWORD>(keepOpen), &system_, beforeClose)) {
      ReportBox read{box.title, box.text, {}, box.icon == stop, box.ticksWhileOpen};
      for (std::string button : box.buttons) {
        // The ampersand marks the access key and is not shown: "&OK" reads as "OK".
        std::erase(button, '&');
        read.buttons.push_back(button);
      }
      seen.push_back(read);
    }
    return seen;
  }

  // The size is that of the outer window, frame included, as OuterRect reports it. SWP_NOMOVE
  // makes the two zeros for the position count for nothing.
  void Resize(int width, int height) override {
    ::SetWindowPos(Window(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    Pump(50);
  }
  bool ScrollBarsShown() const override {
    // The system keeps these style bits in step with the bars it shows; either bar is enough.
    return (::GetWindowLongW(Window(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL)) != 0;
  }
  void Close() override { ::SendMessageW(Window(), WM_CLOSE, 0, 0); }

  void Deactivate() override {
    // The window is made on this thread because SetActiveWindow works only on windows of the
    // calling thread's queue. other_ holds one handle, so Reactivate has to come before another
    // Deactivate.
    other_ = ::CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                               100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other_, nullptr);
    ::SetActiveWindow(other_);
    Pump(50);
    EXPECT_EQ(::GetActiveWindow(), other_) << "the other window never took over";
  }
  void Reactivate() override {
    ::SetActiveWindow(Window());
    Pump(50);
    EXPECT_EQ(::GetActiveWindow(), Window()) << "the window never came back";
    ::DestroyWindow(other_);
    // Cleared so that the destructor, which covers a test that ends while inactive, does not
    // destroy the window twice.
    other_ = nullptr;
  }

 private:
  static HWND Window() { return HandleOf(Form1); }
  static HWND Handle(const std::string& control) {
    const TControl* found = ControlNamed(control);
    // EXPECT and not ASSERT, which can only be used in functions returning void; an unknown name
    // fails the test and yields a null handle.
    EXPECT_NE(found, nullptr) << "no control " << control;
    return found != nullptr ? HandleOf(found) : nullptr;
  }
  static TRect RectFrom(const RECT& rect) {
    // The right and bottom edges are exclusive, so plain differences give the size: 10, 20, 110,
    // 45 becomes 100 wide and 25 high.
    return TRect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  }

  FakeSystem& system_;
  char name_[32] = "toolkit_win32_tests";
  char* argv_[2] = {name_, nullptr};
  int argc_ = 1;
  // Declared after argc_ and argv_, so it is destroyed before the arguments it was built with.
  std::unique_ptr<TApplication> application_;
  HWND other_ = nullptr;  // a window of another program, as far as the form knows
};

}  // namespace

std::unique_ptr<WindowDriver> DriverOfForm1(FakeSystem& system) {
  return std::make_unique<Win32WindowDriver>(system, false);
}

}  // namespace win32test

std::unique_ptr<WindowDriver> OpenWindow(FakeSystem& system, std::string& whyNot) {
  // Checked before anything is built; whyNot is written only when null is returned, and the
  // fixture skips the test with it.
  if (!win32test::HasDisplay()) {
    whyNot = "wine needs an X display (DISPLAY) for windows";
    return nullptr;
  }
  return std::make_unique<win32test::Win32WindowDriver>(system, true);
}
