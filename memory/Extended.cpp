// The exact type's arithmetic: products and quotients of 64-bit significands, rounded in integers.
#include "memory/Extended.h"

#include <bit>
#include <cstdint>

#include "memory/WideInteger.h"

namespace {

// Rounds significand * 2^exponent to 64 bits, to nearest, ties to even, where the significand has
// its top bit set and continues below with a round bit and, behind it, a sticky bit that says
// whether anything else is nonzero.
Extended RoundTo64Bits(std::uint64_t top64, bool roundBit, bool sticky, int exponent) {
  if (roundBit && (sticky || (top64 & 1))) {
    ++top64;
    if (top64 == 0) return Extended::FromParts(std::uint64_t{1} << 63, exponent + 1);
  }
  return Extended::FromParts(top64, exponent);
}

// An unsigned integer of up to kLimbs 32-bit limbs, least significant first. Large enough for
// 2^64 * 5^kMaxPowerOfTen, the largest product the exact path forms. Only that path uses it.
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

// value * 10^power for the powers whose ten is not exact in the type: the exact product or
// quotient in big integers, rounded once.
Extended ExactlyScaled(Extended value, int power) {
  if (power > 0) {
    // value * 10^power = significand * 5^power * 2^(exponent + power)
    BigUint product(value.Significand());
    product.MultiplyByPowerOfFive(power);
    const int length = product.BitLength();  // > 64: 5^28 alone has 66 bits
    std::uint64_t top64 = 0;
    for (int i = length - 1; i >= length - 64; --i) top64 = (top64 << 1) | product.Bit(i);
    return RoundTo64Bits(top64, product.Bit(length - 65), product.AnyBelow(length - 65),
                         value.Exponent() + power + length - 64);
  }
  // value / 10^fives = significand * 2^(exponent - fives) / 5^fives, by binary long division:
  // each step doubles the remainder and yields one quotient bit.
  const int fives = -power;
  BigUint divisor(1);
  divisor.MultiplyByPowerOfFive(fives);
  const int scale = divisor.BitLength() - 64 - 1;  // >= 1, as 5^28 has 66 bits
  BigUint remainder(value.Significand());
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
  return RoundTo64Bits(top64, roundBit, !remainder.IsZero(),
                       value.Exponent() - fives - scale - steps);
}

// 10^0 .. 10^27, each exact: 5^27 still fits the 64-bit significand.
constexpr int kMaxExactPower = 27;
constexpr auto kPowersOfTen = [] {
  struct Table {
    Extended value[kMaxExactPower + 1];
  } table{};
  std::uint64_t fives = 1;
  for (int k = 0; k <= kMaxExactPower; ++k, fives *= 5)
    table.value[k] = Extended::FromParts(fives, k);
  return table;
}();

}  // namespace

Extended operator*(Extended a, Extended b) {
  if (a.IsZero() || b.IsZero()) return Extended();
  wide::UInt128 product = wide::Multiply(a.Significand(), b.Significand());
  int exponent = a.Exponent() + b.Exponent() + 64;
  // Two significands in [2^63, 2^64) give a product in [2^126, 2^128): at most one leading zero.
  if ((product.high >> 63) == 0) {
    product.high = product.high << 1 | product.low >> 63;
    product.low <<= 1;
    --exponent;
  }
  return RoundTo64Bits(product.high, product.low >> 63, (product.low << 1) != 0, exponent);
}

Extended operator/(Extended dividend, Extended divisor) {
  assert(!divisor.IsZero() && "division by 0");
  if (dividend.IsZero()) return Extended();
  // Scale the dividend so that the integer quotient has exactly 64 bits: by 2^64 when its
  // significand is below the divisor's, by 2^63 otherwise.
  const std::uint64_t a = dividend.Significand();
  const std::uint64_t b = divisor.Significand();
  const int scale = a < b ? 64 : 63;
  const wide::UInt128 numerator =
      scale == 64 ? wide::UInt128{a, 0} : wide::UInt128{a >> 1, a << 63};
  const wide::QuotientRemainder division = wide::Divide(numerator, b);
  // The remainder against half the divisor: above, a tie, or below. (2 * remainder may not fit.)
  const std::uint64_t rest = b - division.remainder;
  const bool roundBit = division.remainder >= rest;
  const bool sticky = division.remainder != rest;
  return RoundTo64Bits(division.quotient, roundBit, sticky,
                       dividend.Exponent() - divisor.Exponent() - scale);
}

Extended MultiplyByPowerOfTen(Extended value, int power) {
  assert(power >= -kMaxPowerOfTen && power <= kMaxPowerOfTen && "power of ten out of range");
  if (value.IsZero()) return value;
  if (power >= 0 && power <= kMaxExactPower) return value * kPowersOfTen.value[power];
  // Dividing by the exact power is the one correctly rounded product with 10^power.
  if (power < 0 && power >= -kMaxExactPower) return value / kPowersOfTen.value[-power];
  return ExactlyScaled(value, power);
}

std::uint64_t RoundToInteger(Extended value) {
  const int exponent = value.Exponent();
  assert((value.IsZero() || exponent <= 0) && "RoundToInteger of a value of 2^64 or more");
  if (exponent >= 0) return value.Significand();
  if (exponent < -64) return 0;  // below one half
  const int shift = -exponent;
  const std::uint64_t significand = value.Significand();
  const std::uint64_t whole = shift == 64 ? 0 : significand >> shift;
  const std::uint64_t fraction = shift == 64 ? significand : significand << (64 - shift);
  // The fraction as 64 bits after the binary point: above one half, or exactly one half.
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  if (fraction > kHalf || (fraction == kHalf && (whole & 1))) return whole + 1;
  return whole;
}
