// Number-to-text in the general format: 18 digits from one rounded product, cut to 15.
#include "memory/ExtendedToText.h"

#include <cassert>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint64_t kTenTo15 = 1000000000000000ULL;
constexpr std::uint64_t kTenTo17 = 100000000000000000ULL;
constexpr std::uint64_t kTenTo18 = 1000000000000000000ULL;

// Within the range of the x87 type: 2^-16445 (its smallest subnormal) <= value < 2^16384. Used
// only by an assertion.
[[maybe_unused]] constexpr bool InExtendedRange(Extended value) {
  return value.Log2() >= -16445 && value.Log2() <= 16383;
}

int FloorDiv(int numerator, int denominator) {
  const int quotient = numerator / denominator;
  return (numerator % denominator != 0 && numerator < 0) ? quotient - 1 : quotient;
}

// The digits of a value as 0.d1 d2 ... dn * 10^exponent10, d1 not 0.
struct Digits {
  char digit[15];
  int count;       // 1 to 15, without trailing zeros
  int exponent10;  // E
};

// E estimated from the binary exponent: the E with 10^(E-1) <= value < 10^E, or one more.
int EstimateDecimalExponent(Extended value) { return FloorDiv(value.Log2() * 19728, 65536) + 1; }

// value * 10^power, rounded to 64 bits and then to an integer, ties to even both times.
std::uint64_t ScaledInteger(Extended value, int power) {
  return RoundToInteger(MultiplyByPowerOfTen(value, power));
}

// The 18 digits d1 ... d18 of a value as one integer, d1 not 0, and E.
struct EighteenDigits {
  std::uint64_t digits18;
  int exponent10;
};

EighteenDigits ToEighteenDigits(Extended value) {
  int exponent10 = EstimateDecimalExponent(value);
  std::uint64_t digits18 = ScaledInteger(value, 18 - exponent10);
  if (digits18 >= kTenTo18) {
    // 19 digits: divide by 10 in the type and round to an integer again.
    digits18 = RoundToInteger(Extended(digits18) / Extended(10));
    ++exponent10;
  } else if (digits18 < kTenTo17) {
    // The estimate overshoots by one only for values below about 1E-205; take the next power
    // so that the first of the 18 digits is never 0.
    --exponent10;
    digits18 = ScaledInteger(value, 18 - exponent10);
  }
  return EighteenDigits{digits18, exponent10};
}

// Cut to 15 digits by the 16th alone (a carry out of d1 leaves 1 and raises E), then drop
// trailing zeros.
Digits CutToFifteen(EighteenDigits eighteen) {
  std::uint64_t digits15 = eighteen.digits18 / 1000;
  int exponent10 = eighteen.exponent10;
  if ((eighteen.digits18 / 100) % 10 >= 5) {
    ++digits15;
    if (digits15 == kTenTo15) {
      digits15 = kTenTo15 / 10;
      ++exponent10;
    }
  }
  Digits result;
  for (int i = 14; i >= 0; --i, digits15 /= 10) {
    result.digit[i] = static_cast<char>('0' + digits15 % 10);
  }
  result.count = 15;
  while (result.digit[result.count - 1] == '0') --result.count;
  result.exponent10 = exponent10;
  return result;
}

char* WriteUnsigned(char* out, unsigned value) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

// The general format's layout of 0.d1 ... dn * 10^E: scientific for E > 15 or E < -3, else fixed.
char* Layout(const Digits& cut, char decimalSeparator, char* out) {
  const char* digits = cut.digit;
  const int count = cut.count;
  const int exponent10 = cut.exponent10;
  if (exponent10 > 15 || exponent10 < -3) {
    *out++ = digits[0];
    if (count > 1) {
      *out++ = decimalSeparator;
      std::memcpy(out, digits + 1, count - 1);
      out += count - 1;
    }
    *out++ = 'E';
    int shown = exponent10 - 1;
    if (shown < 0) {
      *out++ = '-';
      shown = -shown;
    }
    out = WriteUnsigned(out, static_cast<unsigned>(shown));
  } else if (exponent10 <= 0) {
    *out++ = '0';
    *out++ = decimalSeparator;
    for (int i = 0; i < -exponent10; ++i) *out++ = '0';
    std::memcpy(out, digits, count);
    out += count;
  } else {
    const int whole = exponent10;
    for (int i = 0; i < whole; ++i) *out++ = i < count ? digits[i] : '0';
    if (count > whole) {
      *out++ = decimalSeparator;
      std::memcpy(out, digits + whole, count - whole);
      out += count - whole;
    }
  }
  return out;
}

}  // namespace

std::string ExtendedToText(Extended value, char decimalSeparator) {
  if (value.IsZero()) return "0";
  assert(InExtendedRange(value) && "ExtendedToText: value beyond the range of the extended type");
  char text[48];
  char* end = Layout(CutToFifteen(ToEighteenDigits(value)), decimalSeparator, text);
  return std::string(text, end);
}
