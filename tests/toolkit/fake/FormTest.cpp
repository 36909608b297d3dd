// The portable form rules over a fake backend: focus order, keys, auto-size, scaling, dispatch.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "tests/toolkit/fake/FakeBackend.h"
#include "toolkit/Application.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"
#include "toolkit/Timer.h"

namespace {

// Two labels, a button and an edit box in that tab order, like the amount row of the program.
class TestForm : public TForm {
 public:
  // The numbers are the design at 96 pixels per inch, which the tests compare with. Loaded() comes
  // last, when the children have their design bounds, fonts and texts.
  explicit TestForm(TComponent& owner) : TForm(owner) {
    SetBounds({288, 243, 401, 247});
    SetFont(TFont{"MS Sans Serif", -11, clWindowText});
    const TFont labelFont{"MS Sans Serif", -16, clLime};
    // The order of creation is the tab order the tests rely on: Label1, Label2, Button, Edit.
    // Creating a control elsewhere in the sequence changes the expected results of the focus and
    // reading order tests.
    for (TStaticText** label : {&Label1, &Label2}) {
      *label = Adopt(std::make_unique<TStaticText>(*this));
      (*label)->SetFont(labelFont);
    }
    Label1->SetBounds({8, 24, 100, 24});
    Label1->SetCaption("總記憶體大小");
    Label2->SetBounds({168, 72, 56, 24});
    Label2->SetCaption("canuse");
    Button = Adopt(std::make_unique<TButton>(*this));
    Button->SetBounds({296, 160, 75, 25});
    Button->SetCaption("釋放");
    Button->SetOnClick([this](TObject*) { ++clicks; });
    Edit = Adopt(std::make_unique<TEdit>(*this));
    Edit->SetBounds({168, 160, 121, 21});
    Edit->SetText("0");
    Timer = Adopt(std::make_unique<TTimer>(*this));
    Timer->SetInterval(500);
    // Goes through the member at each tick, so a test can replace onTick without setting the
    // timer's handler again.
    Timer->SetOnTimer([this](TObject*) { onTick(); });
    Loaded();
  }
  TStaticText* Label1 = nullptr;
  TStaticText* Label2 = nullptr;
  TButton* Button = nullptr;
  TEdit* Edit = nullptr;
  TTimer* Timer = nullptr;
  int clicks = 0;
  // Does nothing by default, but must not be left empty: calling an empty std::function throws,
  // and the tick would then report a failure.
  std::function<void()> onTick = [] {};
};

// CreateForm sets this pointer, and the test of a failed construction expects it to be null
// afterwards.
TestForm* Form = nullptr;

class FormRules : public ::testing::Test {
 protected:
  // The reset comes first, so the application and its peers start from the default world and not
  // from what an earlier test left there.
  void SetUp() override {
    ResetWorld();
    application = std::make_unique<TApplication>(argc, argv);
  }
  // A test that needs another resolution must change World() before this call, as the form is
  // built here.
  TestForm& MakeForm() {
    application->CreateForm(Form);
    application->Run();  // the fake loop returns at once; the form is shown
    return *Form;
  }
  // The arguments are declared before the application and so outlive it. The name is a writable
  // array of ten letters and the closing zero, because argv takes char* and not const char*.
  int argc = 1;
  char name[11] = "Memrelease";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<TApplication> application;
};

// The labels come first in the tab order but are no tab stops, so the focus starts on the button.
// With two stops, Tab and Shift+Tab both lead to the other one.
TEST_F(FormRules, FocusStartsOnTheFirstTabStopAndTabAlternates) {
  TestForm& form = MakeForm();
  EXPECT_EQ(form.ActiveControl(), form.Button);
  EXPECT_TRUE(StateOf(form.Button).defaultLook);

  // KeyDown returns true when the form has used the key. Its last argument tells whether the press
  // is a repeat.
  EXPECT_TRUE(form.KeyDown(*form.Button, Key::Tab, {}, false));
  EXPECT_EQ(form.ActiveControl(), form.Edit);
  EXPECT_TRUE(StateOf(form.Edit).allSelected) << "keyboard focus selects the whole text";
  EXPECT_FALSE(StateOf(form.Button).defaultLook) << "the default look leaves with the focus";

  EXPECT_TRUE(form.KeyDown(*form.Edit, Key::Tab, {}, false));
  EXPECT_EQ(form.ActiveControl(), form.Button);
  EXPECT_TRUE(form.KeyDown(*form.Button, Key::Tab, {.shift = true}, false));
  EXPECT_EQ(form.ActiveControl(), form.Edit);
  EXPECT_TRUE(form.KeyDown(*form.Edit, Key::Tab, {.shift = true}, false));
  EXPECT_EQ(form.ActiveControl(), form.Button);
}

// The order is a ring of four: Right and Down go to the next control, Left and Up to the one
// before. Left from Label1 therefore wraps round to Edit, and labels are reached although Tab
// passes them by.
TEST_F(FormRules, ArrowsWalkTheWholeTabOrderFromButtonsAndLabels) {
  TestForm& form = MakeForm();
  const struct {
    TControl* from;
    Key key;
    TControl* to;
  } steps[] = {
      {form.Button, Key::Right, form.Edit},  {form.Button, Key::Down, form.Edit},
      {form.Button, Key::Left, form.Label2}, {form.Label2, Key::Up, form.Label1},
      {form.Label1, Key::Left, form.Edit},   {form.Label1, Key::Right, form.Label2},
      {form.Label2, Key::Down, form.Button},
  };
  for (const auto& step : steps) {
    // Sets the start of each step anew, so a failed step does not shift those after it.
    step.from->SetFocus();
    EXPECT_TRUE(form.KeyDown(*step.from, step.key, {}, false));
    EXPECT_EQ(form.ActiveControl(), step.to) << step.from->Name() << " " << int(step.key);
  }
  // In the edit box the arrows belong to the caret.
  form.Edit->SetFocus();
  for (Key key : {Key::Left, Key::Right, Key::Up, Key::Down}) {
    // False leaves the key to the edit box itself.
    EXPECT_FALSE(form.KeyDown(*form.Edit, key, {}, false));
    EXPECT_EQ(form.ActiveControl(), form.Edit);
  }
  // Tab from a label reaches the next tab stop.
  form.Label2->SetFocus();
  form.KeyDown(*form.Label2, Key::Tab, {}, false);
  EXPECT_EQ(form.ActiveControl(), form.Button);
}

// The form uses up each of these keys on the button, even where no click follows, as with
// Shift+Enter.
TEST_F(FormRules, EnterAndSpaceClickOnlyTheFocusedButtonPlainly) {
  TestForm& form = MakeForm();
  const struct {
    const char* name;
    Key key;
    ShiftState shift;
    bool repeat;
    int clicksOnDown;
  } presses[] = {
      {"Enter", Key::Enter, {}, false, 1},
      {"Enter held: each repeat", Key::Enter, {}, true, 1},
      {"Shift+Enter", Key::Enter, {.shift = true}, false, 0},
      {"Ctrl+Enter", Key::Enter, {.ctrl = true}, false, 0},
      {"Alt+Enter", Key::Enter, {.alt = true}, false, 0},
      {"Escape", Key::Escape, {}, false, 0},
      {"Space (clicks on release)", Key::Space, {}, false, 0},
  };
  for (const auto& press : presses) {
    form.clicks = 0;
    EXPECT_TRUE(form.KeyDown(*form.Button, press.key, press.shift, press.repeat)) << press.name;
    EXPECT_EQ(form.clicks, press.clicksOnDown) << press.name;
    // Ends each press before the next. For Space this release clicks, after the count was checked,
    // which is why the count is set back to 0 after the loop.
    form.KeyUp(*form.Button, press.key, press.shift);
  }
  // How Space on the button clicks is in SpaceClicksOncePerHold.
  form.clicks = 0;

  // Elsewhere Enter, Space and Escape do nothing; Space in the edit box is typed.
  for (TControl* control : std::vector<TControl*>{form.Label1, form.Edit}) {
    control->SetFocus();
    EXPECT_TRUE(form.KeyDown(*control, Key::Enter, {}, false));
    EXPECT_TRUE(form.KeyDown(*control, Key::Escape, {}, false));
    // The result is not checked here; for the edit box it is checked after the loop, where false
    // means that the space is left to be typed.
    form.KeyDown(*control, Key::Space, {}, false);
    form.KeyUp(*control, Key::Space, {});
  }
  EXPECT_FALSE(form.KeyDown(*form.Edit, Key::Space, {}, false));
  EXPECT_EQ(form.clicks, 0);
}

// Space on the button as the backend reports it: a press, repeated presses while held (Windows
// repeats presses alone; the Qt backend turns X11's release/press pairs into the same), and one
// release, which clicks. A hold that the window's activation or the focus leaves ends without a
// click.
TEST_F(FormRules, SpaceClicksOncePerHold) {
  enum Op { Down, Repeat, Up, Deactivate, FocusAway };
  const struct {
    const char* name;
    std::vector<Op> events;
    int clicks;
  } cases[] = {
      {"a tap", {Down, Up}, 1},
      {"a hold: repeated presses, one release", {Down, Repeat, Repeat, Repeat, Up}, 1},
      {"two taps", {Down, Up, Down, Up}, 2},
      {"a release without a press", {Up}, 0},
      {"repeats without a first press", {Repeat, Repeat, Up}, 0},
      {"the window deactivated during a hold", {Down, Repeat, Deactivate, Up}, 0},
      {"deactivated, then a new hold", {Down, Deactivate, Down, Up}, 1},
      {"deactivated after a tap", {Down, Up, Deactivate}, 1},
      {"the focus moved away and back during a hold", {Down, FocusAway, Up}, 0},
  };
  TestForm& form = MakeForm();
  // One form serves the whole table, so no case may leave a hold behind: each list ends with Up or
  // Deactivate, and a new case must too.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form.Button->SetFocus();
    form.clicks = 0;
    for (const Op op : c.events) {
      if (op == Up) {
        // The release is used up even when no hold was open, as in the case of a lone Up.
        EXPECT_TRUE(form.KeyUp(*form.Button, Key::Space, {}));
        EXPECT_FALSE(StateOf(form.Button).pressedLook);
      } else if (op == FocusAway) {
        // Tab takes the focus to the edit box, which ends the hold. The focus is back on the
        // button before the release, so a form that looked at the focus alone would wrongly click.
        form.KeyDown(*form.Button, Key::Tab, {}, false);
        EXPECT_NE(form.ActiveControl(), form.Button);
        form.Button->SetFocus();
      } else if (op == Deactivate) {
        // The focus stays on the button here, so the hold has to be ended by the deactivation
        // itself. In "deactivated, then a new hold" the first Down is lost and the second one
        // clicks, giving 1.
        form.Deactivated();
        EXPECT_FALSE(StateOf(form.Button).pressedLook) << "let go as the window went inactive";
        EXPECT_EQ(form.ActiveControl(), form.Button) << "the focus waits for the window's return";
      } else {
        // A repeat is the same press with the last argument true. Without a first press it opens
        // no hold, so the release after it does not click.
        EXPECT_TRUE(form.KeyDown(*form.Button, Key::Space, {}, op == Repeat));
      }
      if (op == Down) {
        EXPECT_TRUE(StateOf(form.Button).pressedLook) << "pushed in while held";
      }
    }
    EXPECT_EQ(form.clicks, c.clicks);
  }
}

TEST_F(FormRules, EditSelectsAllOnlyOnKeyboardFocus) {
  TestForm& form = MakeForm();
  // Calling the peer plays the platform moving the focus, with the cause it would report. The fake
  // clears allSelected on each entry, so the flag tells about this entry alone.
  form.Edit->Peer().SetFocus(FocusCause::Mouse);
  EXPECT_EQ(form.ActiveControl(), form.Edit);
  EXPECT_FALSE(StateOf(form.Edit).allSelected);
  // Moves the focus away first, so the next call is a real entry into the edit box.
  form.Button->SetFocus();
  form.Edit->Peer().SetFocus(FocusCause::Keyboard);
  EXPECT_TRUE(StateOf(form.Edit).allSelected);
}

// A label is its text plus 4 pixels each way, whatever size it was given: Label1 was set 24 high
// and comes out 19 + 4 = 23. Left and top stay where they were.
TEST_F(FormRules, LabelsAutoSizeAndIgnoreTheSameText) {
  TestForm& form = MakeForm();
  // The fake measure: CJK 16 px wide at -16, ASCII 8, line 19.
  EXPECT_EQ(form.Label1->BoundsRect(), (TRect{8, 24, 6 * 16 + 4, 19 + 4}));
  EXPECT_EQ(form.Label2->BoundsRect(), (TRect{168, 72, 6 * 8 + 4, 23}));
  // 23 ASCII characters of 8 pixels and the 4 extra make 188.
  form.Label2->SetCaption("117.737568855286 Mbytes");
  EXPECT_EQ(form.Label2->BoundsRect(), (TRect{168, 72, 23 * 8 + 4, 23})) << "grows right";
  form.Label2->SetCaption("0 %");
  EXPECT_EQ(form.Label2->BoundsRect(), (TRect{168, 72, 3 * 8 + 4, 23})) << "shrinks left";

  // Compared with a count taken just before, because building the form and the earlier captions
  // have already written to this label.
  const int writes = World().setTextCalls[form.Label2];
  form.Label2->SetCaption("0 %");
  EXPECT_EQ(World().setTextCalls[form.Label2], writes) << "the same text is not written again";
  EXPECT_EQ(StateOf(form.Label2).text, "0 %");
}

// The edit box has no font of its own set: the form's -11 gives a line of 13 (13.2 rounded), and 8
// more make 21.
TEST_F(FormRules, EditHeightFollowsItsFont) {
  TestForm& form = MakeForm();
  EXPECT_EQ(form.Edit->BoundsRect(), (TRect{168, 160, 121, 13 + 8}));
}

TEST_F(FormRules, ScalesControlsAndOwnFontsOnAnotherDisplay) {
  // Must be set before the form is built. The scale is the ratio of the form font's line heights,
  // 17/13, and not 120/96: -11 becomes -14 (13.75 rounded), whose line is 17 against 13 at the
  // design resolution.
  World().pixelsPerInch = 120;  // form font -14, fake line height 17 = H
  TestForm& form = MakeForm();
  EXPECT_EQ(form.Font().height, -14);
  EXPECT_EQ(form.BoundsRect(), (TRect{288, 243, 401, 247})) << "the outer size stays";
  // 296,160 - 371,185 scaled by 17/13: 387,209 - 485,242.
  EXPECT_EQ(form.Button->BoundsRect(), (TRect{387, 209, 98, 33}));
  // The edit box: edges scaled, height from its font (17 + 8).
  EXPECT_EQ(form.Edit->BoundsRect(), (TRect{220, 209, 158, 25}));
  // Label font: -16 px at 120 dpi = 9.6 -> 10 pt, * 17/13 = 13 pt = -22 px.
  EXPECT_EQ(form.Label1->Font().height, -22);
  EXPECT_EQ(form.Label1->BoundsRect().left, 10);
  EXPECT_EQ(form.Label1->BoundsRect().top, 31);
  EXPECT_EQ(form.Label1->BoundsRect().width, 6 * 22 + 4) << "auto-size after scaling";
}

// The third row repeats the first on purpose: a form scaled from its current numbers instead of
// the built ones could drift on the second visit.
TEST_F(FormRules, ScalesAnewFromTheBuiltFormWhenTheDisplayChanges) {
  TestForm& form = MakeForm();
  // Changed after building, so the expected widths show that the label is measured with its
  // present text: 3 * 8 + 4 = 28 at 96 dpi, not the 52 of "canuse".
  form.Label2->SetCaption("0 %");
  // Moved to a 120 dpi display: as if built there. Back at 96 dpi: exactly as built, with no
  // rounding left over from the way there and back.
  const struct {
    int pixelsPerInch;
    int formFont, labelFont;
    TRect button, edit, label1, label2;
  } displays[] = {
      {120,
       -14,
       -22,
       {387, 209, 98, 33},
       {220, 209, 158, 25},
       {10, 31, 6 * 22 + 4, 30},
       {220, 94, 3 * 11 + 4, 30}},
      {96,
       -11,
       -16,
       {296, 160, 75, 25},
       {168, 160, 121, 21},
       {8, 24, 6 * 16 + 4, 23},
       {168, 72, 3 * 8 + 4, 23}},
      {120,
       -14,
       -22,
       {387, 209, 98, 33},
       {220, 209, 158, 25},
       {10, 31, 6 * 22 + 4, 30},
       {220, 94, 3 * 11 + 4, 30}},
  };
  for (const auto& display : displays) {
    SCOPED_TRACE(display.pixelsPerInch);
    // The peer's resolution has to change before DisplayChanged(), which scales by what the peer
    // then reports.
    World().pixelsPerInch = display.pixelsPerInch;
    form.DisplayChanged();
    EXPECT_EQ(form.Font().height, display.formFont);
    EXPECT_EQ(form.Label1->Font().height, display.labelFont);
    EXPECT_EQ(form.Button->BoundsRect(), display.button);
    EXPECT_EQ(form.Edit->BoundsRect(), display.edit);
    EXPECT_EQ(form.Label1->BoundsRect(), display.label1);
    EXPECT_EQ(form.Label2->BoundsRect(), display.label2) << "auto-sized to its current text";
    EXPECT_EQ(form.BoundsRect(), (TRect{288, 243, 401, 247})) << "the outer size is the peer's";
  }
}

// At 96 the line heights are equal, 13/13, so bounds and fonts come out as they were set.
TEST_F(FormRules, NothingScalesAtTheDesignResolution) {
  TestForm& form = MakeForm();
  EXPECT_EQ(form.Font().height, -11);
  EXPECT_EQ(form.Button->BoundsRect(), (TRect{296, 160, 75, 25}));
  EXPECT_EQ(form.Label1->Font().height, -16);
}

// A message gets a full stop unless it is empty or already ends in a mark such as "!". Anything
// not derived from Exception is reported with one fixed text, so the "secret" of the runtime_error
// is not shown.
TEST_F(FormRules, DispatchReportsEveryFailureOnceAndGoesOn) {
  TestForm& form = MakeForm();
  const struct {
    const char* name;
    std::function<void()> fail;
    const char* text;
  } cases[] = {
      {"Exception", [] { throw EConvertError("'abc' is not a valid integer value"); },
       "'abc' is not a valid integer value."},
      {"empty message", [] { throw Exception(""); }, ""},
      {"ends in !", [] { throw Exception("Done!"); }, "Done!"},
      {"bad_alloc", [] { throw std::bad_alloc(); }, "External exception EEFFACE."},
      {"std::runtime_error", [] { throw std::runtime_error("secret"); },
       "External exception EEFFACE."},
      {"not an exception class", [] { throw 42; }, "External exception EEFFACE."},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so a size of 1 means exactly one report for this failure.
    World().boxes.clear();
    form.onTick = c.fail;
    // Tick() must return normally: the exception is caught and reported on the way, or it would
    // end the test here.
    form.Timer->Tick();
    // ASSERT and not EXPECT, because the next lines index the first box.
    ASSERT_EQ(World().boxes.size(), 1u) << c.name;
    EXPECT_EQ(World().boxes[0].first, "Memrelease") << c.name;
    EXPECT_EQ(World().boxes[0].second, c.text) << c.name;
  }
  // A click's failure is caught in the same one place.
  World().boxes.clear();
  form.Button->SetOnClick(
      [](TObject*) { throw EConvertError("' ' is not a valid integer value"); });
  // The key still counts as used although its handler threw.
  EXPECT_TRUE(form.KeyDown(*form.Button, Key::Enter, {}, false));
  ASSERT_EQ(World().boxes.size(), 1u);
  EXPECT_EQ(World().boxes[0].second, "' ' is not a valid integer value.");
}

TEST_F(FormRules, AFailureWhileABoxIsOpenIsDropped) {
  TestForm& form = MakeForm();
  int ticksInsideBox = 0;
  form.onTick = [] { throw EZeroDivide("Floating point division by zero"); };
  // Runs inside ShowErrorBox, so these ticks are nested in the report of the first failure. If one
  // of them opened a box, this hook would run again inside it, without end.
  World().whileBoxOpen = [&] {
    // Ticks go on behind the box; they fail again, and no second box opens.
    for (int i = 0; i < 3; ++i) {
      form.Timer->Tick();
      ++ticksInsideBox;
    }
  };
  form.Timer->Tick();
  // Three counted ticks show that each nested failure was swallowed and control came back to the
  // loop.
  EXPECT_EQ(ticksInsideBox, 3);
  ASSERT_EQ(World().boxes.size(), 1u);
  EXPECT_EQ(World().boxes[0].second, "Floating point division by zero.");
  // Removed before the next failure, whose box would otherwise run the three nested ticks again.
  World().whileBoxOpen = nullptr;
  form.Timer->Tick();
  EXPECT_EQ(World().boxes.size(), 2u) << "after the box is closed a failure is reported again";
}

// The fake timer refuses to start, so the exception arises while the form is being built and
// passes through CreateForm to the caller. MakeForm() is not used, because it would go on to run
// the application.
TEST_F(FormRules, NoTimerLeftFailsTheConstructionAndClearsTheReference) {
  World().timersAvailable = false;
  try {
    application->CreateForm(Form);
    FAIL() << "no exception";
  } catch (const EOutOfResources& failure) {
    EXPECT_EQ(failure.Message(), "Not enough timers available");
  }
  // Neither the caller's pointer nor the application may keep the address of the half-built form.
  EXPECT_EQ(Form, nullptr);
  EXPECT_EQ(application->MainForm(), nullptr);
}

// CloseQuery() answers false and asks the application to end instead. The fake Quit() just sets a
// flag, as the fake loop has returned long before.
TEST_F(FormRules, ClosingTheMainFormEndsTheApplication) {
  TestForm& form = MakeForm();
  EXPECT_FALSE(form.CloseQuery()) << "the window stays until the loop has ended";
  EXPECT_TRUE(application->Terminated());
  EXPECT_TRUE(World().quitRequested);
}

TEST_F(FormRules, CaptionIsSentOnlyWhenItChanges) {
  TestForm& form = MakeForm();
  // Drops whatever building the form has sent, so the list holds the texts of this test alone.
  World().captions.clear();
  form.SetCaption("記憶體釋放中…");
  form.SetCaption("記憶體釋放中…");
  form.SetCaption("記憶體釋完成!!");
  EXPECT_EQ(World().captions, (std::vector<std::string>{"記憶體釋放中…", "記憶體釋完成!!"}));
}

// Each label that names a control is read just before it; the rest keep their creation order,
// the tab order stays, and the peers learn both the relation and the order.
TEST_F(FormRules, ALabelIsReadJustBeforeTheControlItNames) {
  TestForm& form = MakeForm();
  // Joins the names with single spaces, so a whole order can be compared as one string.
  auto names = [](const std::vector<TControl*>& controls) {
    std::string result;
    for (const TControl* control : controls)
      result += (result.empty() ? "" : " ") + control->Name();
    return result;
  };
  // The form's peer was given addresses of control peers; each is matched with the control that
  // owns it to get a name. The names are looked up at the time of the call, so an order handed
  // over before the controls were named still reads well.
  auto peerNames = [&] {
    std::string result;
    for (const void* peer : World().readingOrder) {
      for (TControl* control : form.TabList()) {
        if (&control->Peer() == peer) result += (result.empty() ? "" : " ") + control->Name();
      }
    }
    return result;
  };
  form.Label1->SetName("Label1");
  form.Label2->SetName("Label2");
  form.Button->SetName("Button");
  form.Edit->SetName("Edit");
  EXPECT_EQ(names(form.ReadingOrder()), "Label1 Label2 Button Edit");
  EXPECT_EQ(peerNames(), "Label1 Label2 Button Edit") << "handed over once built";

  // Each label pulls its control up behind it: Edit moves from last place to just after Label1,
  // and Label2 stays directly before Button.
  form.Label1->SetLabelFor(form.Edit);
  form.Label2->SetLabelFor(form.Button);
  EXPECT_EQ(names(form.ReadingOrder()), "Label1 Edit Label2 Button");
  EXPECT_EQ(peerNames(), "Label1 Edit Label2 Button");
  EXPECT_EQ(StateOf(form.Label1).labelFor, &form.Edit->Peer());
  EXPECT_EQ(names(form.TabList()), "Label1 Label2 Button Edit") << "the tab order stays";

  // Taking the relation away brings back the creation order, so the earlier move leaves no trace.
  // Label2 still names Button, which follows it anyway.
  form.Label1->SetLabelFor(nullptr);
  EXPECT_EQ(StateOf(form.Label1).labelFor, nullptr);
  EXPECT_EQ(names(form.ReadingOrder()), "Label1 Label2 Button Edit");
}

}  // namespace
