// The Win32 control peers: static texts (the system's STATIC, subclassed), EDIT and BUTTON.
#include "toolkit/Application.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"
#include "toolkit/win32/Win32Backend.h"

namespace win32 {

namespace {

Key KeyOf(WPARAM virtualKey) {
  switch (virtualKey) {
    case VK_TAB:
      return Key::Tab;
    case VK_RETURN:
      return Key::Enter;
    case VK_SPACE:
      return Key::Space;
    case VK_ESCAPE:
      return Key::Escape;
    case VK_LEFT:
      return Key::Left;
    case VK_RIGHT:
      return Key::Right;
    case VK_UP:
      return Key::Up;
    case VK_DOWN:
      return Key::Down;
    default:
      return Key::Other;
  }
}

ShiftState CurrentShiftState() {
  return ShiftState{::GetKeyState(VK_SHIFT) < 0, ::GetKeyState(VK_CONTROL) < 0,
                    ::GetKeyState(VK_MENU) < 0};
}

HWND CreateChild(const wchar_t* windowClass, DWORD style, DWORD exStyle, FormWindow& parent,
                 void* object) {
  const HWND window = ::CreateWindowExW(exStyle, windowClass, L"", WS_CHILD | WS_VISIBLE | style, 0,
                                        0, 0, 0, parent.Handle(), nullptr, Instance(), object);
  if (window == nullptr) throw EOutOfResources("Cannot create a control");
  return window;
}

}  // namespace

// --- NativeControl ---

void NativeControl::Attach(HWND window) {
  window_ = window;
  ::SetWindowSubclass(window_, SubclassProc, 0, reinterpret_cast<DWORD_PTR>(this));
  parent_.AddControl(*this);
}

void NativeControl::Detach() noexcept {
  parent_.RemoveControl(*this);
  if (window_ != nullptr) ::RemoveWindowSubclass(window_, SubclassProc, 0);
  DestroyWindowObject();
}

void NativeControl::Place() {
  const POINT offset = parent_.ScrollOffset();
  ::SetWindowPos(window_, nullptr, bounds_.left - offset.x, bounds_.top - offset.y, bounds_.width,
                 bounds_.height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
}

void NativeControl::SetBoundsImpl(const TRect& bounds) {
  bounds_ = bounds;
  Place();
}

void NativeControl::SetWindowTextImpl(const std::string& text) {
  ::SetWindowTextW(window_, Widen(text).c_str());
}

void NativeControl::SetWindowFontImpl(const TFont& font) {
  ::SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle(font)), TRUE);
}

void NativeControl::SetFocusImpl(FocusCause cause) {
  const HWND form = parent_.Handle();
  if (!::IsWindowVisible(form) || ::IsIconic(form)) {
    // Nothing can hold the focus in a hidden or minimised window: the form keeps the control as
    // its active one and gives it the focus when the window is activated.
    parent_.Form().FocusEntered(control_, cause);
    return;
  }
  focusPending_ = true;
  focusCause_ = cause;
  ::SetFocus(window_);
  focusPending_ = false;
}

bool NativeControl::HandleInput(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  TForm& form = parent_.Form();
  result = 0;
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      const Key key = KeyOf(wParam);
      // With Alt held only Enter is the form's (Alt+Enter clicks nothing); Alt+Space opens the
      // system menu and Alt+F4 closes, as everywhere.
      if (key == Key::Other || (message == WM_SYSKEYDOWN && key != Key::Enter)) {
        swallowChar_ = false;
        return false;
      }
      // Set before the rules run: a report box opened by a handler dispatches the character.
      swallowChar_ = true;
      const bool autoRepeat = (lParam & (1 << 30)) != 0;
      const bool consumed = form.KeyDown(control_, key, CurrentShiftState(), autoRepeat);
      if (!consumed) swallowChar_ = false;
      return consumed;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const Key key = KeyOf(wParam);
      if (key == Key::Other) return false;
      return form.KeyUp(control_, key, CurrentShiftState());
    }
    case WM_CHAR:
    case WM_SYSCHAR:
      if (swallowChar_) {
        swallowChar_ = false;
        return true;  // no beep for a Tab or Enter that the form has taken
      }
      return false;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      mouseActivating_ = true;
      return false;  // the flag is cleared after the native handling (see SubclassProc)
    case WM_LBUTTONDBLCLK:
      // The second press of a double click comes as this message instead of WM_LBUTTONDOWN,
      // and the system's edit box takes no focus on it. A key between the two presses may have
      // moved the focus away (Tab, then a quick click back): the press gives it back here, as
      // any press on the control does.
      mouseActivating_ = true;
      if (::GetFocus() != window_ && (::GetWindowLongW(window_, GWL_STYLE) & WS_TABSTOP) != 0)
        ::SetFocus(window_);
      return false;
    default:
      return false;
  }
}

LRESULT NativeControl::SystemHandling::operator()() {
  if (!done_) {
    done_ = true;
    result_ = ::DefSubclassProc(window_, message_, wParam_, lParam_);
  }
  return result_;
}

LRESULT CALLBACK NativeControl::SubclassProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam, UINT_PTR /*id*/, DWORD_PTR self) {
  SystemHandling system(window, message, wParam, lParam);
  try {
    return reinterpret_cast<NativeControl*>(self)->ControlMessage(message, wParam, lParam, system);
  } catch (...) {
    ReportCurrentException();
    try {
      return system();
    } catch (...) {
      return 0;
    }
  }
}

LRESULT NativeControl::ControlMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                      SystemHandling& system) {
  LRESULT result = 0;
  if (HandleInput(message, wParam, lParam, result)) return result;
  if (message == WM_SETFOCUS) {
    const LRESULT native = system();
    const FocusCause cause = focusPending_      ? focusCause_
                             : mouseActivating_ ? FocusCause::Mouse
                                                : FocusCause::Other;
    parent_.Form().FocusEntered(control_, cause);
    return native;
  }
  const LRESULT native = system();
  if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
      message == WM_LBUTTONDBLCLK) {
    mouseActivating_ = false;
  }
  return native;
}

// --- StaticTextWindow ---

StaticTextWindow::StaticTextWindow(TStaticText& control, FormWindow& parent)
    : ControlWindow(control, parent) {
  // A window of the system's static class, subclassed to draw as the toolkit's labels do: to
  // Windows' accessibility it is a label, and an edit box without a name of its own takes the
  // text of the static just before it in z-order as its name. SS_NOTIFY keeps clicks on the
  // label (a plain static passes them to the window below); SS_NOPREFIX shows "&" as it is.
  Attach(CreateChild(WC_STATICW, SS_LEFT | SS_NOTIFY | SS_NOPREFIX, 0, parent, nullptr));
}

void StaticTextWindow::SetText(const std::string& text) {
  text_ = Widen(text);
  // Also the window text, which screen readers and other tools read.
  ::SetWindowTextW(window_, text_.c_str());
  ::InvalidateRect(window_, nullptr, TRUE);
}

void StaticTextWindow::SetFont(const TFont& font) {
  font_ = font;
  ::InvalidateRect(window_, nullptr, TRUE);
}

void StaticTextWindow::SetColor(TColor color) {
  color_ = color;
  ::InvalidateRect(window_, nullptr, TRUE);
}

void StaticTextWindow::SetLabelFor(ControlPeer* /*control*/) {
  // Windows finds the label of an edit box by z-order alone (FormWindow::SetReadingOrder puts
  // each label just before what it names); nothing to keep here.
}

void StaticTextWindow::Paint() {
  PAINTSTRUCT paint;
  const HDC dc = ::BeginPaint(window_, &paint);
  RECT client;
  ::GetClientRect(window_, &client);
  // A label lies above what it names in z-order; where its box reaches over a control that
  // takes the focus (the amount label under the edit box on a fine display), it leaves that
  // control's part alone: the edit box and the button are drawn whole.
  for (HWND sibling = ::GetWindow(window_, GW_HWNDNEXT); sibling != nullptr;
       sibling = ::GetWindow(sibling, GW_HWNDNEXT)) {
    if ((::GetWindowLongW(sibling, GWL_STYLE) & (WS_TABSTOP | WS_VISIBLE)) !=
        (WS_TABSTOP | WS_VISIBLE))
      continue;
    RECT rect;
    ::GetWindowRect(sibling, &rect);
    ::MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&rect), 2);
    ::ExcludeClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
  }
  ::FillRect(dc, &client, SolidBrush(color_));
  ::SetTextColor(dc, ColorRef(font_.color));
  // One line from the top-left corner; no focus mark, whether it has the focus or not.
  TextLine(dc, font_, Parent().LatinScaleOf(dc, font_)).Draw(0, 0, text_);
  ::EndPaint(window_, &paint);
}

LRESULT StaticTextWindow::ControlMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                         SystemHandling& system) {
  LRESULT result = 0;
  if (HandleInput(message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills the whole label
    case WM_SETFOCUS:
      Parent().Form().FocusEntered(Control(), focusPending_ ? focusCause_ : FocusCause::Other);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    default:
      return system();
  }
}

// --- EditWindow ---

EditWindow::EditWindow(TEdit& control, FormWindow& parent) : SystemControlWindow(control, parent) {
  // WS_EX_CLIENTEDGE: the sunken three-dimensional border.
  Attach(CreateChild(WC_EDITW, WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, parent,
                     nullptr));
  // No length limit of its own (the system's default would stop at 32,767 characters).
  ::SendMessageW(window_, EM_SETLIMITTEXT, 0, 0);
}

std::string EditWindow::Text() const {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window_)) + 1, L'\0');
  const int length = ::GetWindowTextW(window_, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(length));
  return Narrow(text);
}

void EditWindow::SelectAll() { ::SendMessageW(window_, EM_SETSEL, 0, -1); }

// --- ButtonWindow ---

ButtonWindow::ButtonWindow(TButton& control, FormWindow& parent)
    : SystemControlWindow(control, parent), button_(control) {
  Attach(CreateChild(WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, 0, parent, nullptr));
}

void ButtonWindow::SetDefaultLook(bool on) {
  ::SendMessageW(window_, BM_SETSTYLE, on ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void ButtonWindow::SetPressedLook(bool on) { ::SendMessageW(window_, BM_SETSTATE, on, 0); }

void ButtonWindow::Clicked() { button_.Clicked(); }

}  // namespace win32

std::unique_ptr<StaticTextPeer> CreateStaticTextPeer(TStaticText& control, FormPeer& parent) {
  return std::make_unique<win32::StaticTextWindow>(control,
                                                   dynamic_cast<win32::FormWindow&>(parent));
}

std::unique_ptr<EditPeer> CreateEditPeer(TEdit& control, FormPeer& parent) {
  return std::make_unique<win32::EditWindow>(control, dynamic_cast<win32::FormWindow&>(parent));
}

std::unique_ptr<ButtonPeer> CreateButtonPeer(TButton& control, FormPeer& parent) {
  return std::make_unique<win32::ButtonWindow>(control, dynamic_cast<win32::FormWindow&>(parent));
}
