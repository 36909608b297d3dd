// The number-to-text rule: digits, rounding and the switch between fixed and scientific layout.
#include "memory/ExtendedToText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>

namespace {

constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

Extended Parts(std::uint64_t significand, int exponent) {
  return Extended::FromParts(significand, exponent);
}

// The value nearest to digits * 10^power, as a correctly rounding decimal reader gives it.
Extended Decimal(std::uint64_t digits, int power) {
  return MultiplyByPowerOfTen(Extended(digits), power);
}

// The next value below x, one unit in the last place down.
Extended Below(Extended x) { return Parts(x.Significand() - 1, x.Exponent()); }

struct Case {
  const char* name;
  Extended value;
  const char* text;
};

const Case kCases[] = {
    {"zero", Extended(0), "0"},
    {"one", Extended(1), "1"},
    {"whole number has no separator", Extended(2048), "2048"},
    {"trailing zeros of a whole number", Extended(100), "100"},
    {"half", Parts(1, -1), "0.5"},
    {"fifteen digits kept", Extended(123456789012345), "123456789012345"},
    {"sixteenth digit rounds up", Extended(1234567890123456), "1.23456789012346E15"},
    {"a third", Extended(1) / Extended(3), "0.333333333333333"},
    {"two thirds", Extended(2) / Extended(3), "0.666666666666667"},
    // The fixed layout starts at 0.0001 after rounding to 15 digits.
    {"0.0001", Decimal(1, -4), "0.0001"},
    {"just below 0.0001 rounds up to it", Below(Decimal(1, -4)), "0.0001"},
    {"below 0.0001 by half a unit of the 15th digit", Decimal(9999999999999995, -20), "0.0001"},
    {"below 0.0001 by less than half a unit", Decimal(9999999999999994, -20),
     "9.99999999999999E-5"},
    {"three zeros after the separator", Decimal(100135803222656, -18), "0.000100135803222656"},
    {"one mebibyte's reciprocal", Parts(1, -20), "9.5367431640625E-7"},
    {"0.001", Decimal(1, -3), "0.001"},
    // The fixed layout ends below 10^15 after rounding.
    {"largest fixed", Decimal(9999999999999994, -1), "999999999999999"},
    {"rounds up to 10^15", Decimal(9999999999999995, -1), "1E15"},
    {"10^15", Decimal(1, 15), "1E15"},
    {"10^16", Decimal(1, 16), "1E16"},
    {"10^18", Decimal(1, 18), "1E18"},
    // 10^18 - 1/2 rounds to the integer 10^18 (ties to even): 19 digits, divided by 10.
    {"rounds to 19 digits", Parts(2 * 1000000000000000000ULL - 1, -1), "1E18"},
    {"2^64", Parts(1, 64), "1.84467440737096E19"},
    // Products whose power of ten is not exact in the type.
    {"10^-20", Decimal(1, -20), "1E-20"},
    {"10^40", Decimal(1, 40), "1E40"},
    {"10^300", Decimal(1, 300), "1E300"},
    {"10^-300", Decimal(1, -300), "1E-300"},
    // The ends of the x87 type's range.
    {"largest", Parts(kAllOnes, 16320), "1.18973149535723E4932"},
    {"smallest normal", Parts(1, -16382), "3.36210314311209E-4932"},
    {"smallest subnormal", Parts(1, -16445), "3.64519953188247E-4951"},
    // Here the exponent estimate is one too high; the digits still start with a nonzero one.
    {"estimate one too high", Parts(1, -681), "9.96719495109757E-206"},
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
  EXPECT_EQ(ExtendedToText(Parts(523760, -10), ','), "511,484375");
  EXPECT_EQ(ExtendedToText(Parts(105, -20), ','), "0,000100135803222656");
  EXPECT_EQ(ExtendedToText(Parts(1, -20), ','), "9,5367431640625E-7");
  EXPECT_EQ(ExtendedToText(Extended(2048), ','), "2048");
}

}  // namespace
