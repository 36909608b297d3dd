// The main window as Windows' accessibility (oleacc) reads it: each label a window of the
// system's static class just before what it names in z-order, and the edit box's name.
#include <oleacc.h>

#include <cstdio>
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
  // The standard object Windows makes for a window that answers WM_GETOBJECT with nothing of
  // its own (what AccessibleObjectFromWindow falls back on).
  seen.result = ::CreateStdAccessibleObject(window, OBJID_CLIENT, IID_IAccessible,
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
// fixed label its value) stands just before it. The tab order is the toolkit's and stays as the
// description gives it.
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
  EXPECT_EQ(Form1->Button1->TabOrder(), Row("Button1").tabOrder);
  EXPECT_EQ(Form1->Edit1->TabOrder(), Row("Edit1").tabOrder);
}

// The probe of what oleacc makes of the edit box and its label. Windows' own oleacc names the
// edit box after the static just before it (checked above); wine 8's gives no standard object
// for either window (E_NOINTERFACE), so the answer is printed, not held to.
TEST_F(Win32Accessibility, OleaccProbe) {
  for (TControl* control :
       {static_cast<TControl*>(Form1->StaticText4), static_cast<TControl*>(Form1->Edit1)}) {
    const Accessible seen = AccessibleOf(HandleOf(control));
    std::printf("oleacc: %s: result 0x%08lx, role %ld, name \"%s\"\n", control->Name().c_str(),
                static_cast<unsigned long>(seen.result), seen.role, seen.name.c_str());
  }
}

}  // namespace
}  // namespace win32test
