// The decimal separator follows the user's locale setting, and falls back to '.'.
#include "os/Locale.h"

#include "os/windows/WindowsApi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sets the user's decimal separator as the control panel does, and puts the old one back.
class LocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t saved[8] = {};
    ASSERT_NE(::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved, 8), 0);
    saved_ = saved;
  }
  void TearDown() override {
    ::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved_.c_str());
  }
  std::wstring saved_;
};

TEST_F(LocaleTest, FollowsTheUserSetting) {
  const struct {
    const wchar_t* setting;
    char expected;
  } cases[] = {
      {L".", '.'},      {L",", ','}, {L"::", ':'},  // the first character counts
      {L"\u066B", '.'},  // Arabic decimal separator: not one char of a UTF-8 text
      {L"\u00B7", '.'},  // middle dot, likewise
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "setting U+" << std::hex << unsigned(c.setting[0]));
    ASSERT_TRUE(::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, c.setting));
    EXPECT_EQ(UserDecimalSeparator(), c.expected);
  }
}

}  // namespace
