// The number-to-text rule and the status arithmetic as computed before the exact type, on the x87
// FPU: the reference that the exact type and its ExtendedToText must match bit for bit and text for
// text. Built only where long double is the x87 80-bit type.
#include "fuzz/x87/X87ExtendedToText.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace x87 {

namespace {

// 10^0 .. 10^27, each exact: 5^27 still fits the 64-bit significand.
constexpr int kMaxExactPower = 27;
constexpr auto kPowersOfTen = [] {
  struct Table {
    long double value[kMaxExactPower + 1];
  } table{};
  long double power = 1.0L;
  for (int k = 0; k <= kMaxExactPower; ++k, power *= 10.0L) table.value[k] = power;
  return table;
}();

constexpr std::uint64_t kTenTo15 = 1000000000000000ULL;
constexpr std::uint64_t kTenTo17 = 100000000000000000ULL;
constexpr std::uint64_t kTenTo18 = 1000000000000000000ULL;

// A finite, nonzero extended value as significand * 2^exponent.
struct Binary {
  std::uint64_t significand;
  int exponent;
  int Log2() const { return exponent + 63 - std::countl_zero(significand); }  // floor(log2 x)
};

// Reads the x87 layout: 64-bit significand with its explicit integer bit, then 15 bits of
// biased exponent and the sign.
Binary Decompose(long double x) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &x, sizeof bytes);
  std::uint64_t significand;
  std::uint16_t signAndExponent;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&signAndExponent, bytes + 8, 2);
  const int biased = signAndExponent & 0x7fff;
  // A subnormal has the exponent of the smallest normal and no integer bit.
  return Binary{significand, (biased == 0 ? 1 : biased) - 16383 - 63};
}

int FloorDiv(int numerator, int denominator) {
  const int quotient = numerator / denominator;
  return (numerator % denominator != 0 && numerator < 0) ? quotient - 1 : quotient;
}

// Rounds value / 2^shift (0 < shift < 64) to an integer, ties to even.
std::uint64_t ShiftRightRounded(std::uint64_t value, int shift) {
  std::uint64_t result = value >> shift;
  const std::uint64_t rest = value & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (result & 1))) ++result;
  return result;
}

// An unsigned integer of up to kLimbs 32-bit limbs, least significant first. Large enough for
// 2^64 * 5^4969, the largest product the exact path forms. Only that path uses it.
class BigUint {
 public:
  static constexpr int kLimbs = 380;

  explicit BigUint(std::uint64_t value) {
    limbs_[0] = static_cast<std::uint32_t>(value);
    limbs_[1] = static_cast<std::uint32_t>(value >> 32);
    size_ = 2;
    Trim();
  }

  void MultiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      const std::uint64_t product = std::uint64_t{limbs_[i]} * factor + carry;
      limbs_[i] = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_[size_++] = static_cast<std::uint32_t>(carry);
  }

  void MultiplyByPowerOfFive(int power) {
    constexpr std::uint32_t kFiveTo13 = 1220703125;  // the largest power of 5 in 32 bits
    for (; power >= 13; power -= 13) MultiplyBy(kFiveTo13);
    std::uint32_t factor = 1;
    for (; power > 0; --power) factor *= 5;
    MultiplyBy(factor);
  }

  void ShiftLeft(int bits) {
    const int limbShift = bits / 32;
    const int bitShift = bits % 32;
    limbs_[size_] = 0;
    for (int i = size_; i >= 0; --i) {
      std::uint32_t value = limbs_[i] << bitShift;
      if (bitShift != 0 && i > 0) value |= limbs_[i - 1] >> (32 - bitShift);
      limbs_[i + limbShift] = value;
    }
    for (int i = 0; i < limbShift; ++i) limbs_[i] = 0;
    size_ += limbShift + 1;
    Trim();
  }

  int BitLength() const {
    return size_ == 0 ? 0 : 32 * size_ - std::countl_zero(limbs_[size_ - 1]);
  }

  bool Bit(int index) const { return (limbs_[index / 32] >> (index % 32)) & 1; }

  // True when any bit below index is set.
  bool AnyBelow(int index) const {
    for (int i = 0; i < index / 32; ++i) {
      if (limbs_[i] != 0) return true;
    }
    return index % 32 != 0 && (limbs_[index / 32] & ((1u << (index % 32)) - 1)) != 0;
  }

  bool IsZero() const { return size_ == 0; }

  friend bool operator>=(const BigUint& a, const BigUint& b) {
    if (a.size_ != b.size_) return a.size_ > b.size_;
    for (int i = a.size_ - 1; i >= 0; --i) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] > b.limbs_[i];
    }
    return true;
  }

  // *this -= other, where *this >= other.
  void Subtract(const BigUint& other) {
    std::uint64_t borrow = 0;
    for (int i = 0; i < size_; ++i) {
      const std::uint64_t subtrahend = (i < other.size_ ? other.limbs_[i] : 0) + borrow;
      borrow = limbs_[i] < subtrahend ? 1 : 0;
      limbs_[i] = static_cast<std::uint32_t>(limbs_[i] + (borrow << 32) - subtrahend);
    }
    Trim();
  }

 private:
  void Trim() {
    while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
  }

  std::uint32_t limbs_[kLimbs + 2];
  int size_;
};

// Rounds a significand of more than 64 bits (given by its top bits and whether anything below
// them is set) to 64 bits, ties to even; returns it with the exponent gained.
struct Rounded64 {
  std::uint64_t significand;
  int exponent;
};

Rounded64 RoundTo64Bits(std::uint64_t top64, bool roundBit, bool sticky, int exponent) {
  if (roundBit && (sticky || (top64 & 1))) {
    ++top64;
    if (top64 == 0) return Rounded64{std::uint64_t{1} << 63, exponent + 1};
  }
  return Rounded64{top64, exponent};
}

// x * 10^power rounded once to 64 bits, for powers whose ten is not exact in the extended type:
// computed exactly in integers, then rounded as the hardware would.
Rounded64 ExactScaled(const Binary& x, int power) {
  if (power > 0) {
    // x * 10^power = significand * 5^power * 2^(exponent + power)
    BigUint product(x.significand);
    product.MultiplyByPowerOfFive(power);
    const int length = product.BitLength();  // > 64: 5^28 alone has 66 bits
    std::uint64_t top64 = 0;
    for (int i = length - 1; i >= length - 64; --i) top64 = (top64 << 1) | product.Bit(i);
    return RoundTo64Bits(top64, product.Bit(length - 65), product.AnyBelow(length - 65),
                         x.exponent + power + length - 64);
  }
  // x / 10^fives = significand * 2^(exponent - fives) / 5^fives, by binary long division:
  // each step doubles the remainder and yields one quotient bit.
  const int fives = -power;
  BigUint divisor(1);
  divisor.MultiplyByPowerOfFive(fives);
  const int significandBits = 64 - std::countl_zero(x.significand);
  const int scale = divisor.BitLength() - significandBits - 1;  // >= 1, as 5^28 has 66 bits
  BigUint remainder(x.significand);
  remainder.ShiftLeft(scale);  // now below the divisor
  auto nextBit = [&remainder, &divisor] {
    remainder.ShiftLeft(1);
    if (!(remainder >= divisor)) return false;
    remainder.Subtract(divisor);
    return true;
  };
  std::uint64_t top64 = 0;
  int steps = 0;
  for (int bits = 0; bits < 64; ++steps) {
    const bool bit = nextBit();
    if (bits > 0 || bit) {  // leading zeros are not significant
      top64 = (top64 << 1) | bit;
      ++bits;
    }
  }
  const bool roundBit = nextBit();
  // After `steps` steps, top64 = floor(significand * 2^(scale + steps) / 5^fives).
  return RoundTo64Bits(top64, roundBit, !remainder.IsZero(), x.exponent - fives - scale - steps);
}

// Rounds a nonnegative extended value below 2^64 to an integer, ties to even, without
// depending on the rounding mode: the truncation and the fraction are both exact.
std::uint64_t RoundToInteger(long double value) {
  std::uint64_t whole = static_cast<std::uint64_t>(value);
  const long double fraction = value - static_cast<long double>(whole);
  if (fraction > 0.5L || (fraction == 0.5L && (whole & 1))) ++whole;
  return whole;
}

// x * 10^power in the extended type (one rounding to 64 bits), rounded to an integer.
std::uint64_t ScaledInteger(long double value, const Binary& x, int power) {
  if (power >= 0 && power <= kMaxExactPower) {
    return RoundToInteger(value * kPowersOfTen.value[power]);
  }
  if (power < 0 && power >= -kMaxExactPower) {
    // Dividing by the exact power is the one correctly rounded product with 10^power.
    return RoundToInteger(value / kPowersOfTen.value[-power]);
  }
  const Rounded64 product = ExactScaled(x, power);
  // The product lies below 2^62, so its 64-bit significand has a binary fraction.
  return ShiftRightRounded(product.significand, -product.exponent);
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

}  // namespace

std::string ExtendedToText(long double value, char decimalSeparator) {
  char text[48];
  char* out = text;
  if (value != value) return "NAN";
  if (value < 0) {
    *out++ = '-';
    value = -value;
  }
  if (value == 0) return "0";
  if (value > std::numeric_limits<long double>::max()) return out == text ? "INF" : "-INF";

  const Binary x = Decompose(value);
  // E: the decimal exponent with 10^(E-1) <= x < 10^E, estimated from the binary one.
  int exponent10 = FloorDiv(x.Log2() * 19728, 65536) + 1;
  std::uint64_t digits18 = ScaledInteger(value, x, 18 - exponent10);
  if (digits18 >= kTenTo18) {
    // Dividing the integer by 10 in the extended type and rounding it again equals rounding
    // the exact quotient to an integer, ties to even: below 2^58 the quotient keeps at least
    // six fraction bits, so no tenth other than 0.5 becomes a tie.
    const std::uint64_t tenth = digits18 / 10;
    const std::uint64_t last = digits18 % 10;
    digits18 = tenth + ((last > 5 || (last == 5 && (tenth & 1))) ? 1 : 0);
    ++exponent10;
  } else if (digits18 < kTenTo17) {
    // The estimate overshoots by one only for values below about 1E-205; take the next power
    // so that the first of the 18 digits is never 0.
    --exponent10;
    digits18 = ScaledInteger(value, x, 18 - exponent10);
  }

  // Cut to 15 digits by the 16th alone, then drop trailing zeros.
  std::uint64_t digits15 = digits18 / 1000;
  if ((digits18 / 100) % 10 >= 5) {
    ++digits15;
    if (digits15 == kTenTo15) {
      digits15 = kTenTo15 / 10;
      ++exponent10;
    }
  }
  char digits[15];
  for (int i = 14; i >= 0; --i, digits15 /= 10) digits[i] = static_cast<char>('0' + digits15 % 10);
  int count = 15;
  while (digits[count - 1] == '0') --count;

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
  return std::string(text, out);
}

std::string MegabyteText(std::uint64_t bytes, char decimalSeparator) {
  constexpr long double kOneOver1024 = 1.0L / 1024.0L;
  const long double megabytes = static_cast<long double>(bytes) * kOneOver1024 * kOneOver1024;
  return ExtendedToText(megabytes, decimalSeparator) + " Mbytes";
}

long double Share(std::uint64_t total, std::uint64_t available) {
  const long double quotient =
      static_cast<long double>(available) / static_cast<long double>(total);
  return quotient * 100.0L;
}

}  // namespace x87
