// The decimal separator follows the user's locale when Qt reports a locale change.
#include <QDir>
#include <QEvent>
#include <QProcess>
#include <QTemporaryDir>

#include "os/Locale.h"
#include "tests/toolkit/qt/UiTestSupport.h"

namespace {

// Sets an environment variable for the scope of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const QByteArray& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    qputenv(name, value);
  }
  ~ScopedEnvironment() {
    if (had_) {
      qputenv(name_, old_);
    } else {
      qunsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

TEST_F(Form1Fixture, ALocaleChangeGivesTheNextTickTheNewSeparator) {
  // A German locale, made here so that the test needs no locale installed system-wide.
  QTemporaryDir locales;
  ASSERT_TRUE(locales.isValid());
  const int made = QProcess::execute(
      "localedef", {"-i", "de_DE", "-f", "UTF-8", locales.filePath("de_DE.UTF-8")});
  if (made != 0) GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 here (package locales)";

  // Form1 with the application's separator instead of the fixture's fixed one.
  Unit1Services services = system.Services();
  services.decimalSeparator = [] { return UserDecimalSeparator(); };
  Rebuild(services);
  Form1->Timer1->SetEnabled(false);

  Form1->Timer1Timer(Form1->Timer1);
  EXPECT_EQ(LabelOf(Form1->total)->text(), "511.484375 Mbytes");

  const ScopedEnvironment path("LOCPATH", locales.path().toUtf8());
  const ScopedEnvironment all("LC_ALL", "de_DE.UTF-8");
  Form1->Timer1Timer(Form1->Timer1);
  EXPECT_EQ(LabelOf(Form1->total)->text(), "511.484375 Mbytes") << "read at start only";
  QEvent change(QEvent::LocaleChange);
  QCoreApplication::sendEvent(qApp, &change);
  Form1->Timer1Timer(Form1->Timer1);
  EXPECT_EQ(LabelOf(Form1->total)->text(), "511,484375 Mbytes");
  EXPECT_EQ(LabelOf(Form1->canuse)->text(), "117,737568855286 Mbytes");
  EXPECT_EQ(LabelOf(Form1->surplus)->text(), "23,0188006926479 %");
}

}  // namespace
