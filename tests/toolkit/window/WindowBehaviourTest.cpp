// The main window's behaviour on every backend, over its driver: what the window description
// builds, the placeholders and the ticks, the focus and the keys, the release action, the report
// box, scroll bars and closing. Places, texts, fonts, colours and the tab order expected here are
// the window description's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "memory/ReleaseMemory.h"
#include "tests/toolkit/window/WindowChecks.h"

namespace {

// The window's fixed facts, written here rather than read back from the description, so that a
// wrong entry there fails.
const char kCaption[] = "記憶體釋放程式 KWL 板(Linux 與 Windows 開放原始碼版)";
constexpr int kTickMilliseconds = 500;
const std::vector<std::string> kTabOrder = {"StaticText1", "StaticText2", "StaticText3",
                                            "canuse",      "total",       "surplus",
                                            "StaticText4", "Button1",     "Edit1"};

const char* KeyName(Key key) {
  switch (key) {
    case Key::Tab:
      return "Tab";
    case Key::Enter:
      return "Enter";
    case Key::Space:
      return "Space";
    case Key::Escape:
      return "Escape";
    case Key::Left:
      return "Left";
    case Key::Right:
      return "Right";
    case Key::Up:
      return "Up";
    case Key::Down:
      return "Down";
    case Key::Other:
      break;
  }
  return "other";
}

class WindowBehaviour : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string whyNot;
    built = std::chrono::steady_clock::now();  // the timer starts while the form is built
    window = OpenWindow(system, whyNot);
    if (window == nullptr) GTEST_SKIP() << whyNot;
  }
  void TearDown() override { window.reset(); }

  FakeSystem system;
  std::chrono::steady_clock::time_point built;
  std::unique_ptr<WindowDriver> window;
};

TEST_F(WindowBehaviour, IsBuiltHiddenFromItsDescriptionWithTheTimerRunning) {
  const Form1Description& described = Description();
  EXPECT_FALSE(window->Visible()) << "hidden until the loop starts";
  EXPECT_EQ(window->Caption(), kCaption);
  EXPECT_EQ(described.caption, std::string(kCaption));
  EXPECT_TRUE(Form1->Timer1->Running());
  EXPECT_EQ(Form1->Timer1->Interval(), kTickMilliseconds);

  std::vector<std::string> tabOrder;
  for (const TControl* control : Form1->TabList()) tabOrder.push_back(control->Name());
  EXPECT_EQ(tabOrder, kTabOrder);
  for (const TControl* control : Form1->TabList()) {
    const bool tabStop = control == Form1->Button1 || control == Form1->Edit1;
    EXPECT_EQ(control->TabStop(), tabStop) << control->Name() << ": Tab reaches only those two";
  }

  int labelHeight = -1;
  for (const Form1Component& row : described.components) {
    SCOPED_TRACE(row.name);
    const TRect shown = window->RectOf(row.name);
    EXPECT_EQ(window->TextOf(row.name), row.text) << "the placeholders until the first tick";
    EXPECT_EQ(window->FontPixelsOf(row.name), -row.Font().height);
    EXPECT_EQ(shown.left, row.bounds.left);
    EXPECT_EQ(shown.top, row.bounds.top);
    if (!row.IsLabel()) {
      // The button as stored; the edit box's height is its font's line height plus 8, which the
      // stored height is for the form font.
      EXPECT_EQ(shown, row.bounds);
      continue;
    }
    if (labelHeight < 0) labelHeight = shown.height;
    EXPECT_EQ(shown.height, labelHeight) << "one line height for every label";
    EXPECT_NEAR(shown.height, row.bounds.height, kStoredHeightSlack);
    EXPECT_LE(shown.width, row.bounds.width) << "never past its stored width";
    EXPECT_GE(shown.width,
              row.bounds.width - (ChineseOnly(row.text) ? 0 : window->LatinWidthSlack()));
  }
  EXPECT_EQ(OverlappingControls(*window), "");

  window->Show();
  EXPECT_TRUE(window->Visible());
  EXPECT_EQ(window->OuterRect(), described.bounds);
}

TEST_F(WindowBehaviour, EachLabelShowsItsTextInItsColourAndFitsIt) {
  window->Show();
  for (const Form1Component& row : Description().components) {
    if (row.IsLabel()) ExpectLabelFitsItsText(*window, row);
  }
}

TEST_F(WindowBehaviour, ShowsThePlaceholdersUntilTheFirstTickHalfASecondAfterConstruction) {
  std::chrono::milliseconds firstTickAfter{-1};
  system.duringQuery = [&] {
    if (firstTickAfter.count() < 0) {
      firstTickAfter = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - built);
    }
  };
  window->Show();
  const TRect before = window->RectOf("canuse");
  for (const char* name : {"total", "canuse", "surplus"}) {
    EXPECT_EQ(window->TextOf(name), Row(name).text) << name;
  }
  window->RunFor(800);
  ASSERT_GE(system.queries, 1);
  // However slow the machine, not before the period (coarse timers may fire 5 % early).
  EXPECT_GE(firstTickAfter.count(), kTickMilliseconds * 95 / 100) << "the first tick came early";
  EXPECT_EQ(window->TextOf("total"), "511.484375 Mbytes");
  EXPECT_EQ(window->TextOf("canuse"), "117.737568855286 Mbytes");
  EXPECT_EQ(window->TextOf("surplus"), "23.0188006926479 %");
  // The label grew to the right from where it stood, and still fits its longer text.
  const TRect after = window->RectOf("canuse");
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_GT(after.width, before.width);
  for (const char* name : {"total", "canuse", "surplus"})
    ExpectLabelFitsItsText(*window, Row(name));
  EXPECT_EQ(OverlappingControls(*window), "") << "after the first tick";
}

TEST_F(WindowBehaviour, TheTextsOfARowStandOnOneLine) {
  window->Show();
  ExpectRowsOnOneLine(*window);
  window->RunFor(700);  // the value labels show figures
  ExpectRowsOnOneLine(*window);
}

TEST_F(WindowBehaviour, TheKeysMoveTheFocusThroughTheTabOrder) {
  Form1->Timer1->SetEnabled(false);  // no ticks in the way of the keys
  window->Show();
  ASSERT_EQ(window->FocusedName(), "Button1") << "the first control in tab order with a tab stop";
  EXPECT_TRUE(window->LooksDefault("Button1")) << "the focused button: the heavy frame";

  // Tab and Shift+Tab go between the two tab stops; the arrows go through every control in tab
  // order, wrapping, except in the edit box, whose caret they move; other keys leave the focus.
  const struct {
    Key key;
    bool shift;
    const char* focus;  // where the focus is afterwards
  } walk[] = {
      // Between the button and the edit box, where the arrows are the caret's.
      {Key::Tab, false, "Edit1"},
      {Key::Tab, false, "Button1"},
      {Key::Tab, true, "Edit1"},
      {Key::Left, false, "Edit1"},
      {Key::Tab, true, "Button1"},
      {Key::Right, false, "Edit1"},
      {Key::Up, false, "Edit1"},
      {Key::Tab, false, "Button1"},
      {Key::Down, false, "Edit1"},
      {Key::Tab, false, "Button1"},
      // Back through every label and round to the edit box; Tab from there to the button.
      {Key::Left, false, "StaticText4"},
      {Key::Up, false, "surplus"},
      {Key::Left, false, "total"},
      {Key::Right, false, "surplus"},
      {Key::Down, false, "StaticText4"},
      {Key::Left, false, "surplus"},
      {Key::Left, false, "total"},
      {Key::Left, false, "canuse"},
      {Key::Left, false, "StaticText3"},
      {Key::Left, false, "StaticText2"},
      {Key::Left, false, "StaticText1"},
      {Key::Left, false, "Edit1"},
      {Key::Tab, false, "Button1"},
      // On a label, Enter, Space and Escape do nothing; Tab goes to the next tab stop.
      {Key::Left, false, "StaticText4"},
      {Key::Enter, false, "StaticText4"},
      {Key::Space, false, "StaticText4"},
      {Key::Escape, false, "StaticText4"},
      {Key::Tab, false, "Button1"},
  };
  std::string at = "Button1";
  for (const auto& step : walk) {
    const std::string expected = step.focus;
    SCOPED_TRACE(std::string(step.shift ? "Shift+" : "") + KeyName(step.key) + " on " + at +
                 ", expected " + expected);
    ASSERT_EQ(window->FocusedName(), at);
    window->Press(step.key, ShiftState{.shift = step.shift});
    EXPECT_EQ(window->FocusedName(), expected);
    EXPECT_EQ(window->LooksDefault("Button1"), expected == "Button1") << "the frame follows";
    if (expected != at && expected == "Edit1") {
      EXPECT_EQ(window->SelectionOf(expected), std::make_pair(0, 1))
          << "got by keyboard: the whole text is selected";
    }
    at = expected;
  }
  EXPECT_EQ(at, "Button1") << "the walk went round";
  EXPECT_TRUE(system.claims.empty()) << "no key above clicks";
  EXPECT_EQ(window->Caption(), Description().caption);
}

TEST_F(WindowBehaviour, TypingReplacesTheTextThatTabSelected) {
  Form1->Timer1->SetEnabled(false);
  window->Show();
  window->Press(Key::Tab);
  ASSERT_EQ(window->FocusedName(), "Edit1");
  window->Type("12");
  EXPECT_EQ(window->TextOf("Edit1"), "12");
  EXPECT_EQ(Form1->Edit1->Text(), "12");
}

TEST_F(WindowBehaviour, AMouseClickInTheEditBoxPlacesTheCaretAndSelectsNothing) {
  Form1->Timer1->SetEnabled(false);
  window->Show();
  window->Click("Edit1", 60, 10);
  EXPECT_EQ(window->FocusedName(), "Edit1");
  const auto [first, last] = window->SelectionOf("Edit1");
  EXPECT_EQ(first, last) << "nothing selected";
  EXPECT_FALSE(window->LooksDefault("Button1"));
}

// In the edit box the arrows move the caret: Up like Left, Down like Right, each collapsing the
// selection that Tab made, so that typing no longer replaces the text.
TEST_F(WindowBehaviour, ArrowsMoveTheCaretInTheEditBox) {
  Form1->Timer1->SetEnabled(false);
  window->Show();
  const struct {
    Key key;
    const char* typed;
  } cases[] = {
      {Key::Up, "x0"},
      {Key::Down, "0x"},
      {Key::Left, "x0"},
      {Key::Right, "0x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KeyName(c.key));
    Form1->Edit1->SetText("0");
    Form1->Button1->SetFocus();
    window->Press(Key::Tab);
    ASSERT_EQ(window->FocusedName(), "Edit1");
    ASSERT_EQ(window->SelectionOf("Edit1"), std::make_pair(0, 1)) << "Tab selected the 0";
    window->Press(c.key);
    EXPECT_EQ(window->FocusedName(), "Edit1") << "the focus stays";
    const auto [first, last] = window->SelectionOf("Edit1");
    EXPECT_EQ(first, last) << "nothing selected";
    window->Type("x");
    EXPECT_EQ(window->TextOf("Edit1"), c.typed);
  }
  // In a longer text Up and Down step one character, as Left and Right do.
  Form1->Edit1->SetText("123");
  Form1->Button1->SetFocus();
  window->Press(Key::Tab);
  for (int i = 0; i < 4; ++i) window->Press(Key::Left);  // the caret at 0
  window->Press(Key::Down);
  window->Press(Key::Down);
  EXPECT_EQ(window->SelectionOf("Edit1"), std::make_pair(2, 2));
  window->Press(Key::Up);
  window->Press(Key::Up);
  EXPECT_EQ(window->SelectionOf("Edit1"), std::make_pair(0, 0));
  window->Press(Key::Down, ShiftState{.shift = true});
  EXPECT_EQ(window->SelectionOf("Edit1"), std::make_pair(0, 1))
      << "Shift+Down selects like Shift+Right";
}

// Enter without Shift, Ctrl or Alt and the release of Space on the button, and a mouse click on
// it, run the release with the edit box's text; nothing else does. The title bar shows the first
// caption while the block is touched, before the loop runs again, and the second after. Which
// keys click is FormRules' (tests/toolkit/fake/FormTest.cpp); each row here is a native path to
// that rule: each backend reads Shift, Ctrl and Alt from its own key event (Alt+Enter comes to a
// Win32 control as a system key), and the edit box and the labels are native controls with key
// handling of their own.
TEST_F(WindowBehaviour, EnterSpaceAndTheMouseClickOnlyTheButton) {
  Form1->Timer1->SetEnabled(false);
  window->Show();
  const struct {
    const char* what;
    TControl* target;
    std::function<void(WindowDriver&)> input;
    bool clicks;
  } cases[] = {
      {"Enter", Form1->Button1, [](WindowDriver& w) { w.Press(Key::Enter); }, true},
      {"Space", Form1->Button1, [](WindowDriver& w) { w.Press(Key::Space); }, true},
      {"Shift+Enter", Form1->Button1,
       [](WindowDriver& w) { w.Press(Key::Enter, ShiftState{.shift = true}); }, false},
      {"Ctrl+Enter", Form1->Button1,
       [](WindowDriver& w) { w.Press(Key::Enter, ShiftState{.ctrl = true}); }, false},
      {"Alt+Enter", Form1->Button1,
       [](WindowDriver& w) { w.Press(Key::Enter, ShiftState{.alt = true}); }, false},
      {"Escape", Form1->Button1, [](WindowDriver& w) { w.Press(Key::Escape); }, false},
      {"mouse click", Form1->Button1, [](WindowDriver& w) { w.Click("Button1", 10, 10); }, true},
      {"Enter in the edit box", Form1->Edit1, [](WindowDriver& w) { w.Press(Key::Enter); }, false},
      {"Enter on a label", Form1->StaticText4, [](WindowDriver& w) { w.Press(Key::Enter); }, false},
      {"Space on a label", Form1->StaticText4, [](WindowDriver& w) { w.Press(Key::Space); }, false},
  };
  std::vector<std::string> titlesWhileTouching;
  system.duringTouch = [&] { titlesWhileTouching.push_back(window->Caption()); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    system.claims.clear();
    titlesWhileTouching.clear();
    Form1->SetCaption(Description().caption);
    c.target->SetFocus();
    c.input(*window);
    EXPECT_EQ(window->FocusedName(), c.target->Name()) << "the focus stays";
    if (c.clicks) {
      EXPECT_EQ(system.claims, std::vector<std::uint64_t>{0}) << "the text 0: a 0-byte block";
      EXPECT_EQ(titlesWhileTouching, std::vector<std::string>{kReleasingCaption});
      EXPECT_EQ(window->Caption(), kReleasedCaption);
    } else {
      EXPECT_TRUE(system.claims.empty());
      EXPECT_EQ(window->Caption(), Description().caption);
    }
  }
}

// A held key comes as one first press, repeats, and one release. Space clicks once per hold, at
// the release, and the button looks pushed in while it is held; Enter clicks at every press,
// repeats included.
TEST_F(WindowBehaviour, HeldKeysOnTheButton) {
  Form1->Timer1->SetEnabled(false);
  window->Show();
  const struct {
    const char* what;
    Key key;
    int repeats;
    std::size_t clicksBeforeRelease, clicksAfterRelease;
    bool pushedWhileHeld;
  } holds[] = {
      {"Space held", Key::Space, 6, 0, 1, true},
      {"Enter held", Key::Enter, 3, 4, 4, false},
      {"Space tapped", Key::Space, 0, 0, 1, true},
  };
  for (const auto& hold : holds) {
    SCOPED_TRACE(hold.what);
    system.claims.clear();
    Form1->Button1->SetFocus();
    window->KeyDown(hold.key, false);
    for (int i = 0; i < hold.repeats; ++i) window->KeyDown(hold.key, true);
    EXPECT_EQ(system.claims.size(), hold.clicksBeforeRelease);
    EXPECT_EQ(window->LooksPushed("Button1"), hold.pushedWhileHeld);
    window->KeyUp(hold.key);
    EXPECT_EQ(system.claims.size(), hold.clicksAfterRelease);
    EXPECT_FALSE(window->LooksPushed("Button1"));
    EXPECT_EQ(window->FocusedName(), "Button1");
  }
}

// A Space hold that the window's activation leaves ends without a click, as the key goes up in
// the other window; keys still held as the window comes back click nothing either, and the next
// press clicks as ever.
TEST_F(WindowBehaviour, ASpaceHoldThatTheWindowLosesClicksNothing) {
  Form1->Timer1->SetEnabled(false);
  window->Show();
  system.claims.clear();
  Form1->Button1->SetFocus();
  window->KeyDown(Key::Space, false);
  window->KeyDown(Key::Space, true);
  EXPECT_TRUE(window->LooksPushed("Button1"));
  window->Deactivate();
  EXPECT_FALSE(window->LooksPushed("Button1")) << "let go as the window went inactive";
  window->Reactivate();
  EXPECT_EQ(window->FocusedName(), "Button1");
  window->KeyDown(Key::Space, true);
  window->KeyUp(Key::Space);
  window->RunFor(150);  // longer than a held-back release waits for its pair
  EXPECT_TRUE(system.claims.empty());
  EXPECT_FALSE(window->LooksPushed("Button1"));
  window->Press(Key::Space);
  window->RunFor(150);
  EXPECT_EQ(system.claims.size(), 1u);
}

// A click that fails shows one report box with the stop icon, the message and one OK button,
// titled with the application's title; closed, the window goes on as it was. The ticks go on
// behind the box.
TEST_F(WindowBehaviour, AFailedClickShowsOneReportBoxAndTheWindowGoesOn) {
  window->Show();
  const struct {
    const char* text;
    bool refuseClaims;
    int keepOpen;
    const char* box;  // null: no box
    std::size_t claims;
  } cases[] = {
      {"abc", false, 1200, "'abc' is not a valid integer value.", 0},
      {"", false, 100, "'' is not a valid integer value.", 0},
      {"  ", false, 100, "'  ' is not a valid integer value.", 0},
      {"12 ", false, 100, "'12 ' is not a valid integer value.", 0},
      {" ", false, 100, nullptr, 0},
      {"100", true, 100, "External exception EEFFACE.", 0},
      {" 12", false, 100, nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    system.claims.clear();
    system.refuseClaims = c.refuseClaims;
    Form1->SetCaption(Description().caption);
    Form1->Edit1->SetText(c.text);
    Form1->Button1->SetFocus();
    const std::vector<ReportBox> boxes =
        window->BoxesDuring([&] { window->Press(Key::Enter); }, c.keepOpen);
    window->RunFor(50);  // the window active again
    EXPECT_EQ(system.claims.size(), c.claims);
    EXPECT_EQ(window->Caption(), c.claims == 0 ? Description().caption : kReleasedCaption);
    if (c.box == nullptr) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, Application->Title());
    EXPECT_EQ(boxes[0].text, c.box);
    EXPECT_TRUE(boxes[0].stopIcon);
    EXPECT_EQ(boxes[0].buttons, std::vector<std::string>{"OK"});
    if (c.keepOpen >= 1200) {
      EXPECT_GE(boxes[0].ticksWhileOpen, 2) << "the labels go on refreshing behind the box";
    }
    EXPECT_TRUE(window->Visible());
    EXPECT_EQ(window->FocusedName(), "Button1") << "the focus back where it was";
  }
}

// A total of 0: the tick writes total and canuse, then fails on the share and is reported once;
// a tick that fails while the box is open is not reported again, and the ticks go on behind it.
TEST_F(WindowBehaviour, ATickThatFailsIsReportedOnceAndTheTicksGoOnBehindTheBox) {
  window->Show();
  system.figures = {0, 5};
  std::vector<std::string> atSecondTick;
  system.duringQuery = [&] {
    if (system.queries == 2) {
      // What the first tick left: two labels written, the share never came.
      atSecondTick = {window->TextOf("total"), window->TextOf("canuse"), window->TextOf("surplus")};
      system.figures = {0, 0};  // fails again, behind the box
    } else if (system.queries == 3) {
      system.figures = {536330240, 536330240};  // the machine is sound again
    }
  };
  std::vector<std::string> behindTheBox;
  const std::vector<ReportBox> boxes =
      window->BoxesDuring([&] { window->RunFor(2500); }, 1300,
                          [&] {
                            behindTheBox = {window->TextOf("canuse"), window->TextOf("surplus")};
                            system.figures = {536330240, 123456789};
                          });
  ASSERT_EQ(boxes.size(), 1u) << "a failure while the box is open is not shown again";
  EXPECT_EQ(boxes[0].text, "Floating point division by zero.");
  EXPECT_GE(boxes[0].ticksWhileOpen, 2);
  EXPECT_EQ(atSecondTick,
            (std::vector<std::string>{"0 Mbytes", "4.76837158203125E-6 Mbytes", "StaticText4"}));
  EXPECT_EQ(behindTheBox, (std::vector<std::string>{"511.484375 Mbytes", "100 %"}));
  EXPECT_EQ(window->TextOf("surplus"), "23.0188006926479 %") << "the ticks go on after it";
}

TEST_F(WindowBehaviour, TheReleaseShowsItsCaptionAtOnceAndRunsNoTickMeanwhile) {
  using Clock = std::chrono::steady_clock;
  // What the fake system sees, in order: each tick, and the release's claim and touch with the
  // caption as the form holds it and as the window shows it.
  std::vector<std::string> events;
  std::vector<Clock::time_point> tickStarts;
  system.duringQuery = [&] {
    events.push_back("tick");
    tickStarts.push_back(Clock::now());
  };
  system.duringClaim = [&] {
    events.push_back("claim");
    // Two periods fall due while the release runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  };
  system.duringTouch = [&] {
    events.push_back("touch " + Form1->Caption());
    events.push_back("shown " + window->Caption());
  };
  // Runs the loop until the fake system has seen `count` ticks, or 10 s have passed.
  const auto runUntilTicks = [&](std::size_t count) {
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
    while (tickStarts.size() < count && Clock::now() < giveUp) window->RunFor(10);
    return tickStarts.size() >= count;
  };
  window->Show();
  ASSERT_TRUE(runUntilTicks(1)) << "the first tick";

  Form1->Edit1->SetText("3");
  const std::size_t before = events.size();
  window->Click("Button1", 10, 10);
  EXPECT_EQ(system.claims, std::vector<std::uint64_t>{3 * 1048576});
  // The click runs the release to its end: everything seen from its start, where the caption
  // turns, to here, where it shows the end, is the release's own, with no tick among it.
  EXPECT_EQ(
      std::vector<std::string>(events.begin() + static_cast<std::ptrdiff_t>(before), events.end()),
      (std::vector<std::string>{"claim", std::string("touch ") + kReleasingCaption,
                                std::string("shown ") + kReleasingCaption}));
  EXPECT_EQ(system.queriesWhileReleasing, 0) << "no tick ran inside the release";
  EXPECT_EQ(window->Caption(), kReleasedCaption);

  // The periods that fell due during the release come as one tick: the next one waits for its
  // own period instead of following at once.
  const std::size_t ticksBefore = tickStarts.size();
  ASSERT_TRUE(runUntilTicks(ticksBefore + 2)) << "the ticks go on after the release";
  const auto gap = tickStarts[ticksBefore + 1] - tickStarts[ticksBefore];
  EXPECT_GT(gap, std::chrono::milliseconds(Form1->Timer1->Interval() / 10))
      << "the overdue periods merge into one tick";
}

TEST_F(WindowBehaviour, ScrollBarsShowWhileTheWindowIsSmallerThanTheControls) {
  window->Show();
  const TRect button = Row("Button1").bounds;
  EXPECT_FALSE(window->ScrollBarsShown());
  window->Resize(200, 150);
  EXPECT_TRUE(window->ScrollBarsShown());
  window->Resize(900, 700);
  EXPECT_FALSE(window->ScrollBarsShown());
  EXPECT_EQ(window->RectOf("Button1"), button) << "the controls stay at the top left";
  window->Resize(Description().bounds.width, Description().bounds.height);
  EXPECT_FALSE(window->ScrollBarsShown()) << "as built";
}

TEST_F(WindowBehaviour, ClosingTheWindowEndsTheLoopAndLeavesTheWindowAsItIs) {
  window->Show();
  window->Close();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(window->Visible());
}

}  // namespace
