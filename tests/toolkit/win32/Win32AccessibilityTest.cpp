// The main window as Windows' accessibility (oleacc) reads it: each label a window of the
// system's static class just before what it names in z-order, and the edit box's name.
#include <oleacc.h>

#include <string>

#include "Win32TestSupport.h"

namespace win32test {
namespace {

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  ::RealGetWindowClassW(window, name, 64);
  return name;
}

// What oleacc's standard object of a window says its name and role are.
struct Accessible {
  std::string name;
  long role = 0;
  HRESULT result = E_FAIL;
};
Accessible AccessibleOf(HWND window) {
  Accessible seen;
  IAccessible* object = nullptr;
  // What a screen reader asks: the window's own object, or the standard one the system makes
  // for a window that answers WM_GETOBJECT with nothing of its own. The interface's id is the
  // compiler's (__uuidof): mingw-w64's import library gives IID_IAccessible as a function of
  // oleacc.dll, so its address is that of code, not the id, and every request fails with
  // E_NOINTERFACE (which once looked like wine making no standard object).
  seen.result =
      ::AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&object));
  if (FAILED(seen.result) || object == nullptr) return seen;
  VARIANT self;
  ::VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  if (object->get_accName(self, &name) == S_OK && name != nullptr) {
    seen.name = win32::Narrow(std::wstring(name, ::SysStringLen(name)));
    ::SysFreeString(name);
  }
  VARIANT role;
  ::VariantInit(&role);
  if (object->get_accRole(self, &role) == S_OK && role.vt == VT_I4) seen.role = role.lVal;
  object->Release();
  return seen;
}

class Win32Accessibility : public Form1Fixture {
 protected:
  void SetUp() override {
    Form1Fixture::SetUp();
    ::CoInitialize(nullptr);
  }
  void TearDown() override {
    ::CoUninitialize();
    Form1Fixture::TearDown();
  }
};

// Windows names an edit box without a name of its own after the static just before it in
// z-order: each label the description names a control for (the amount label the edit box, each
// fixed label its value) stands just before it. (The tab order, which this z-order leaves as
// the description gives it, is the shared window suite's to check.)
TEST_F(Win32Accessibility, EachLabelIsAStaticJustBeforeWhatItNames) {
  int pairs = 0;
  for (const Form1Component& row : Description().components) {
    if (row.labelFor == nullptr) continue;
    SCOPED_TRACE(row.labelFor);
    const TControl* label = ControlNamed(row.name);
    const TControl* named = ControlNamed(row.labelFor);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(named, nullptr);
    const HWND previous = ::GetWindow(HandleOf(named), GW_HWNDPREV);
    EXPECT_EQ(previous, HandleOf(label));
    EXPECT_EQ(ClassOf(previous), L"Static");
    EXPECT_EQ(WindowText(previous), row.text);
    ++pairs;
  }
  EXPECT_GT(pairs, 0) << "the description names what its labels are for";
}

bool UnderWine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// What oleacc tells a screen reader of the edit box and its label, on Windows and under wine 8:
// the edit box, which has no name of its own, is named after the static just before it in
// z-order (the amount label), with the role of an editable text; the label has its text as its
// name, with the role of a static text on Windows (wine 8's standard object for the static class
// is still the plain client's).
TEST_F(Win32Accessibility, OleaccNamesTheEditBoxAfterItsLabel) {
  const struct {
    TControl* control;
    long role;
  } rows[] = {{Form1->StaticText4, UnderWine() ? ROLE_SYSTEM_CLIENT : ROLE_SYSTEM_STATICTEXT},
              {Form1->Edit1, ROLE_SYSTEM_TEXT}};
  for (const auto& row : rows) {
    const Accessible seen = AccessibleOf(HandleOf(row.control));
    EXPECT_EQ(seen.result, S_OK) << row.control->Name();
    EXPECT_EQ(seen.role, row.role) << row.control->Name();
    EXPECT_EQ(seen.name, Form1->StaticText4->Caption()) << row.control->Name();
  }
}

}  // namespace
}  // namespace win32test
