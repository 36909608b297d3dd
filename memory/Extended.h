// A binary number with a 64-bit significand whose arithmetic is done in integers, rounded as the
// x87 extended type rounds at 64-bit precision, so the status texts do not depend on the hardware.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>

// A nonnegative number significand * 2^exponent, the significand of 64 bits with its top bit set,
// or 0. Making one from an integer, from parts or by a power of two is exact; each arithmetic
// operation rounds its exact result once to 64 significant bits, to nearest, ties to even. Those
// are the results of the x87 FPU with a 64-bit significand and rounding to nearest, whatever the
// machine and whatever any library has done to its floating-point settings.
// There is no sign, no infinity and no NaN, and the exponent has no bounds beyond an int's:
// the caller keeps its values in the range it needs.
class Extended {
 public:
  constexpr Extended() = default;  // 0

  // The count exactly, as widening an unsigned count to the extended type gives it.
  constexpr explicit Extended(std::uint64_t integer) : Extended(FromParts(integer, 0)) {}

  // significand * 2^exponent, exactly.
  static constexpr Extended FromParts(std::uint64_t significand, int exponent) {
    Extended result;
    if (significand != 0) {
      const int shift = std::countl_zero(significand);
      result.significand_ = significand << shift;
      result.exponent_ = exponent - shift;
    }
    return result;
  }

  constexpr bool IsZero() const { return significand_ == 0; }
  // 0, or a value with its top bit set.
  constexpr std::uint64_t Significand() const { return significand_; }
  constexpr int Exponent() const { return exponent_; }
  // e with 2^e <= value < 2^(e+1); the value must not be 0.
  constexpr int Log2() const {
    assert(!IsZero() && "Log2 of 0");
    return exponent_ + 63;
  }

  // value * 2^power, exactly.
  constexpr Extended TimesPowerOfTwo(int power) const {
    return FromParts(significand_, exponent_ + power);
  }

  friend constexpr bool operator==(const Extended&, const Extended&) = default;

 private:
  std::uint64_t significand_ = 0;
  int exponent_ = 0;
};

// The product, rounded to 64 bits.
Extended operator*(Extended a, Extended b);

// The quotient, rounded to 64 bits; the divisor must not be 0.
Extended operator/(Extended dividend, Extended divisor);

// The largest power of ten that MultiplyByPowerOfTen takes either way: enough for every value of
// the x87 type, from 2^-16445 to just below 2^16384, to be brought to 18 digits.
constexpr int kMaxPowerOfTen = 4970;

// value * 10^power, the exact product (or, for a negative power, the exact quotient by 10^-power)
// rounded once to 64 bits. Up to 10^27 the power is itself exact in the type, so this is one
// multiplication or division of the type; beyond, it is computed in big integers and rounded the
// same way. |power| <= kMaxPowerOfTen.
Extended MultiplyByPowerOfTen(Extended value, int power);

// The nearest integer, ties to even; the value must be below 2^64.
std::uint64_t RoundToInteger(Extended value);
