// The exact extended type: rounding of products, quotients, powers of ten and integers, and the
// 128-bit helpers of a compiler without a 128-bit integer against the compiler's own.
#include "memory/Extended.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>

#include "memory/WideInteger.h"

// Found by GoogleTest next to the type: a failed comparison shows both values' parts.
void PrintTo(const Extended& x, std::ostream* os) {
  *os << std::hex << "0x" << x.Significand() << std::dec << " * 2^" << x.Exponent();
}

namespace {

constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

Extended Parts(std::uint64_t significand, int exponent) {
  return Extended::FromParts(significand, exponent);
}

struct Operation {
  const char* name;
  Extended a;
  Extended b;
  Extended result;
};

void PrintTo(const Operation& op, std::ostream* os) { *os << op.name; }

// The expected significands are the exact results rounded by hand (or, for the shares, by exact
// rational arithmetic) to 64 bits, ties to even.
const Operation kProducts[] = {
    {"exact", Extended(3), Extended(5), Extended(15)},
    {"zero", Extended(0), Extended(7), Extended(0)},
    // (2^63 + 1) * 3 = 3 * 2^63 + 3: 65 bits ending in 1, a tie; the upper 64 bits are odd.
    {"tie rounds up to even", Parts(kTop + 1, 0), Extended(3), Parts(3 * (kTop >> 1) + 2, 1)},
    // (2^63 + 3) * 3 = 3 * 2^63 + 9: a tie with even upper bits.
    {"tie rounds down to even", Parts(kTop + 3, 0), Extended(3), Parts(3 * (kTop >> 1) + 4, 1)},
    // (2^63 + 1) * (2^64 - 2) = 2^127 - 2: 64 ones, then 1 and more: rounds up into 2^127.
    {"carry out of the top bit", Parts(kTop + 1, 0), Parts(kAllOnes - 1, 0), Parts(1, 127)},
    // (2^64 - 1)^2 = 2^128 - 2^65 + 1: below half of the last place.
    {"below half rounds down", Parts(kAllOnes, 0), Parts(kAllOnes, 0), Parts(kAllOnes - 1, 64)},
    {"share 36.3231328588616 %", Parts(0xB9F974EA576A6253, -65), Extended(100),
     Parts(0x914AE357144B1CD1, -58)},
    {"share 80.9162215884865 %", Parts(0xCF25414662670997, -64), Extended(100),
     Parts(0xA1D51AFEFCE07F7E, -57)},
    {"megabytes, exact", Extended(4294967295), Parts(1, -10), Parts(4294967295, -10)},
};

// A quotient of two 64-bit significands can never be a tie: that would need the divisor's odd
// part to divide the dividend with the quotient ending in a half at bit 65.
const Operation kQuotients[] = {
    {"exact", Extended(15), Extended(5), Extended(3)},
    {"zero dividend", Extended(0), Extended(3), Extended(0)},
    {"one third rounds up", Extended(1), Extended(3), Parts(0xAAAAAAAAAAAAAAAB, -65)},
    {"two thirds, dividend above divisor", Extended(2), Extended(3),
     Parts(0xAAAAAAAAAAAAAAAB, -64)},
    {"one seventh rounds down", Extended(1), Extended(7), Parts(0x9249249249249249, -66)},
    {"one fifth", Extended(1), Extended(5), Parts(0xCCCCCCCCCCCCCCCD, -66)},
    {"share 595705309 / 1640016326", Extended(595705309), Extended(1640016326),
     Parts(0xB9F974EA576A6253, -65)},
    {"share 1237223504 / 1529017890", Extended(1237223504), Extended(1529017890),
     Parts(0xCF25414662670997, -64)},
    {"equal significands", Parts(kAllOnes, 3), Parts(kAllOnes, 1), Extended(4)},
};

class ExtendedProductTest : public testing::TestWithParam<Operation> {};
TEST_P(ExtendedProductTest, RoundsTo64Bits) {
  EXPECT_EQ(GetParam().a * GetParam().b, GetParam().result);
  EXPECT_EQ(GetParam().b * GetParam().a, GetParam().result);
}
INSTANTIATE_TEST_SUITE_P(Products, ExtendedProductTest, testing::ValuesIn(kProducts));

class ExtendedQuotientTest : public testing::TestWithParam<Operation> {};
TEST_P(ExtendedQuotientTest, RoundsTo64Bits) {
  EXPECT_EQ(GetParam().a / GetParam().b, GetParam().result);
}
INSTANTIATE_TEST_SUITE_P(Quotients, ExtendedQuotientTest, testing::ValuesIn(kQuotients));

struct PowerOfTen {
  const char* name;
  Extended value;
  int power;
  Extended result;
};

void PrintTo(const PowerOfTen& p, std::ostream* os) { *os << p.name; }

// r * 5^3 = 2^64 + 9 (r = 0x20C49BA5E353F7D): 65 bits ending in 1, so r * 10^3 is a tie.
constexpr std::uint64_t kTieWithThousand = 0x20C49BA5E353F7D;

// Expected results from exact rational arithmetic, rounded to 64 bits, ties to even.
const PowerOfTen kPowers[] = {
    {"10^4, exact", Extended(1), 4, Extended(10000)},
    {"10^27, the largest exact power", Extended(1), 27, Parts(7450580596923828125, 27)},
    {"10^-4", Extended(1), -4, Parts(0xD1B71758E219652C, -77)},
    {"10^28, the first power computed in big integers", Extended(1), 28,
     Parts(0x813F3978F8940984, 30)},
    {"10^-28", Extended(1), -28, Parts(0xFD87B5F28300CA0E, -157)},
    {"10^4932", Extended(1), 4932, Parts(0xD72CB2A95C7EF6CD, 16320)},
    {"10^-4950, beyond the x87's normal range", Extended(1), -4950,
     Parts(0xAF92C8FC34030AD8, -16507)},
    {"7 * 10^-4952", Extended(7), -4952, Parts(0xC4A466393003684F, -16511)},
    {"tie rounds down to even", Extended(kTieWithThousand), 3, Parts(0x8000000000000004, 4)},
    {"tie rounds up to even", Extended(kTieWithThousand + 2), 3, Parts(0x8000000000000082, 4)},
    {"one third times 10^18", Extended(1) / Extended(3), 18, Parts(0x94079CD1A42AAAAB, -5)},
    {"zero", Extended(0), 300, Extended(0)},
};

class MultiplyByPowerOfTenTest : public testing::TestWithParam<PowerOfTen> {};
TEST_P(MultiplyByPowerOfTenTest, RoundsTheExactResultOnce) {
  EXPECT_EQ(MultiplyByPowerOfTen(GetParam().value, GetParam().power), GetParam().result);
}
INSTANTIATE_TEST_SUITE_P(Powers, MultiplyByPowerOfTenTest, testing::ValuesIn(kPowers));

struct ToInteger {
  const char* name;
  Extended value;
  std::uint64_t integer;
};

void PrintTo(const ToInteger& t, std::ostream* os) { *os << t.name; }

const ToInteger kIntegers[] = {
    {"zero", Extended(0), 0},
    {"whole", Extended(123456789012345678), 123456789012345678},
    {"largest", Extended(kAllOnes), kAllOnes},
    {"one half to even 0", Parts(1, -1), 0},
    {"one and a half up to 2", Parts(3, -1), 2},
    {"two and a half down to 2", Parts(5, -1), 2},
    {"just above one half", Parts(kTop + 1, -64), 1},
    {"just below one half", Parts(kAllOnes, -65), 0},
    {"far below one half", Parts(1, -100), 0},
    {"2^63 - 1/2 up to 2^63", Parts(kAllOnes, -1), kTop},
    {"fraction in all 64 bits", Parts(kAllOnes, -64), 1},
};

class RoundToIntegerTest : public testing::TestWithParam<ToInteger> {};
TEST_P(RoundToIntegerTest, TiesToEven) {
  EXPECT_EQ(RoundToInteger(GetParam().value), GetParam().integer);
}
INSTANTIATE_TEST_SUITE_P(Values, RoundToIntegerTest, testing::ValuesIn(kIntegers));

TEST(ExtendedTest, PowersOfTwoAreExact) {
  EXPECT_EQ(Extended(1048576).TimesPowerOfTwo(-20), Extended(1));
  EXPECT_EQ(Extended(3).TimesPowerOfTwo(-20), Parts(3, -20));
  EXPECT_EQ(Parts(3, -20).Log2(), -19);
  EXPECT_EQ(Parts(kAllOnes, 0).Log2(), 63);
}

// The 32-bit-halves paths against the compiler's 128-bit integer (where there is one, both are
// the same code and this only checks the halves against themselves): edge values and a random
// sweep. The quotient needs high < divisor.
TEST(WideIntegerTest, PortablePathsMatch) {
  const std::uint64_t edges[] = {0,        1,    2,        0xffffffff,   0x100000000,
                                 kTop - 1, kTop, kTop + 1, kAllOnes - 1, kAllOnes};
  std::mt19937_64 random(20261215);
  auto check = [](std::uint64_t a, std::uint64_t b, std::uint64_t low) {
    ASSERT_EQ(wide::portable::Multiply(a, b), wide::Multiply(a, b)) << a << " * " << b;
    if (b != 0) {
      const wide::UInt128 numerator{a % b, low};
      ASSERT_EQ(wide::portable::Divide(numerator, b), wide::Divide(numerator, b))
          << a % b << ":" << low << " / " << b;
    }
  };
  for (std::uint64_t a : edges) {
    for (std::uint64_t b : edges) {
      for (std::uint64_t low : edges) check(a, b, low);
    }
  }
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t a = random(), b = random() >> (random() % 64), low = random();
    check(a, b, low);
  }
}

// Without a native 128-bit integer nothing else checks the halves' results: a few known ones.
TEST(WideIntegerTest, PortablePathsGiveKnownResults) {
  EXPECT_EQ(wide::portable::Multiply(kAllOnes, kAllOnes), (wide::UInt128{kAllOnes - 1, 1}));
  EXPECT_EQ(wide::portable::Multiply(kTop, 2), (wide::UInt128{1, 0}));
  // (2^64 - 2) * 2^64 + 2^64 - 1 = (2^64 - 1)^2 + 2^64 - 2.
  EXPECT_EQ(wide::portable::Divide({kAllOnes - 1, kAllOnes}, kAllOnes),
            (wide::QuotientRemainder{kAllOnes, kAllOnes - 1}));
  EXPECT_EQ(wide::portable::Divide({0, 1000}, 7), (wide::QuotientRemainder{142, 6}));
  EXPECT_EQ(wide::portable::Divide({2, 5}, 3), (wide::QuotientRemainder{0xAAAAAAAAAAAAAAAC, 1}));
}

}  // namespace
