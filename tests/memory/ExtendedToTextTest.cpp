// The number-to-text rule: digits, rounding and the switch between fixed and scientific layout.
#include "memory/ExtendedToText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace {

struct Case {
  const char* name;
  long double value;
  const char* text;
};

const Case kCases[] = {
    {"zero", 0.0L, "0"},
    {"negative zero", -0.0L, "0"},
    {"one", 1.0L, "1"},
    {"whole number has no separator", 2048.0L, "2048"},
    {"trailing zeros of a whole number", 100.0L, "100"},
    {"half", 0.5L, "0.5"},
    {"fifteen digits kept", 123456789012345.0L, "123456789012345"},
    {"sixteenth digit rounds up", 1234567890123456.0L, "1.23456789012346E15"},
    {"a third", 1.0L / 3.0L, "0.333333333333333"},
    {"two thirds", 2.0L / 3.0L, "0.666666666666667"},
    // The fixed layout starts at 0.0001 after rounding to 15 digits.
    {"0.0001", 0.0001L, "0.0001"},
    {"just below 0.0001 rounds up to it", std::nextafter(0.0001L, 0.0L), "0.0001"},
    {"below 0.0001 by half a unit of the 15th digit", 0.00009999999999999995L, "0.0001"},
    {"below 0.0001 by less than half a unit", 0.00009999999999999994L, "9.99999999999999E-5"},
    {"three zeros after the separator", 0.000100135803222656L, "0.000100135803222656"},
    {"one mebibyte's reciprocal", 1.0L / 1048576.0L, "9.5367431640625E-7"},
    {"0.001", 0.001L, "0.001"},
    // The fixed layout ends below 10^15 after rounding.
    {"largest fixed", 999999999999999.4L, "999999999999999"},
    {"rounds up to 10^15", 999999999999999.5L, "1E15"},
    {"10^15", 1e15L, "1E15"},
    {"10^16", 1e16L, "1E16"},
    {"10^18", 1e18L, "1E18"},
    {"2^64", 18446744073709551616.0L, "1.84467440737096E19"},
    // Products whose power of ten is not exact in the extended type.
    {"10^-20", 1e-20L, "1E-20"},
    {"10^40", 1e40L, "1E40"},
    {"10^300", 1e300L, "1E300"},
    {"10^-300", 1e-300L, "1E-300"},
    {"largest", std::numeric_limits<long double>::max(), "1.18973149535723E4932"},
    {"smallest normal", std::numeric_limits<long double>::min(), "3.36210314311209E-4932"},
    {"smallest subnormal", std::numeric_limits<long double>::denorm_min(),
     "3.64519953188247E-4951"},
    // Here the exponent estimate is one too high; the digits still start with a nonzero one.
    {"estimate one too high", std::ldexp(1.0L, -681), "9.96719495109757E-206"},
    {"negative", -2.5L, "-2.5"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ExtendedToTextTest : public testing::TestWithParam<Case> {};

TEST_P(ExtendedToTextTest, GivesTheText) {
  EXPECT_EQ(ExtendedToText(GetParam().value, '.'), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Values, ExtendedToTextTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c) {
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           }
                           return name;
                         });

TEST(ExtendedToTextSeparatorTest, UsesTheGivenSeparatorInBothLayouts) {
  EXPECT_EQ(ExtendedToText(511.484375L, ','), "511,484375");
  EXPECT_EQ(ExtendedToText(0.000100135803222656L, ','), "0,000100135803222656");
  EXPECT_EQ(ExtendedToText(1.0L / 1048576.0L, ','), "9,5367431640625E-7");
  EXPECT_EQ(ExtendedToText(2048.0L, ','), "2048");
}

TEST(ExtendedToTextSpecialTest, NonFiniteValuesHaveNames) {
  EXPECT_EQ(ExtendedToText(std::numeric_limits<long double>::infinity(), '.'), "INF");
  EXPECT_EQ(ExtendedToText(-std::numeric_limits<long double>::infinity(), '.'), "-INF");
  EXPECT_EQ(ExtendedToText(std::numeric_limits<long double>::quiet_NaN(), '.'), "NAN");
}

}  // namespace
