// Start-up failures: one report box, no window shown, exit code 0.
#include <functional>

#include "app/Startup.h"
#include "tests/toolkit/qt/UiTestSupport.h"
#include "toolkit/ReportText.h"

namespace {

// A window whose construction fails the way the test says.
class FailingForm : public TForm {
 public:
  FailingForm(TComponent& owner, const std::function<void()>& fail) : TForm(owner) {
    SetCaption("never shown");
    // A throw from here leaves the constructor unfinished: the TForm part is destroyed and the
    // exception passes on to whoever is creating the form.
    fail();
  }
};

TEST(Startup, AFailureWhileTheWindowIsBuiltShowsOneBoxAndEndsWithZero) {
  const struct {
    const char* name;
    std::function<void()> fail;
    const char* text;
  } cases[] = {
      {"no timer", [] { throw EOutOfResources(kNoTimerText); }, "Not enough timers available."},
      {"foreign", [] { throw 7; }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int argc = 1;
    char name[] = "ui_tests";
    char* argv[] = {name, nullptr};
    TApplication application(argc, argv);
    FailingForm* form = nullptr;
    // Starts at a value other than the expected 0, so the check passes only if RunApplication
    // really returned 0.
    int exitCode = -1;
    const auto boxes = BoxesDuring([&] { exitCode = RunApplication(application, form, c.fail); });
    EXPECT_EQ(exitCode, 0);
    // The pointer is still null because construction never finished.
    EXPECT_EQ(form, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.toStdString(), c.text);
    EXPECT_EQ(boxes[0].title, "ui_tests");
    for (QWidget* window : QApplication::topLevelWidgets()) {
      EXPECT_NE(window->windowTitle(), "never shown") << "the window never shows";
    }
  }
}

}  // namespace
