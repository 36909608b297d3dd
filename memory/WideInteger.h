// 64 x 64 -> 128-bit products and 128 / 64-bit quotients for the exact type's rounding.
#pragma once

#include <bit>
#include <cstdint>

namespace wide {

// An unsigned 128-bit value as two halves.
struct UInt128 {
  std::uint64_t high;
  std::uint64_t low;
  friend constexpr bool operator==(const UInt128&, const UInt128&) = default;
};

struct QuotientRemainder {
  std::uint64_t quotient;
  std::uint64_t remainder;
  friend constexpr bool operator==(const QuotientRemainder&, const QuotientRemainder&) = default;
};

// The paths for a compiler without a 128-bit integer, in 32-bit halves. Compiled everywhere so
// that the tests can hold them against the compiler's own 128-bit arithmetic.
namespace portable {

constexpr UInt128 Multiply(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kLow32 = 0xffffffff;
  const std::uint64_t lowLow = (a & kLow32) * (b & kLow32);
  const std::uint64_t lowHigh = (a & kLow32) * (b >> 32);
  const std::uint64_t highLow = (a >> 32) * (b & kLow32);
  const std::uint64_t highHigh = (a >> 32) * (b >> 32);
  // Below 3 * 2^32: the three terms that meet at bit 32.
  const std::uint64_t middle = (lowLow >> 32) + (lowHigh & kLow32) + (highLow & kLow32);
  return UInt128{highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
                 (middle << 32) | (lowLow & kLow32)};
}

// (numerator.high * 2^64 + numerator.low) / divisor, where numerator.high < divisor so that the
// quotient fits 64 bits. Long division in two 32-bit digits (Knuth's algorithm D): each digit is
// estimated from the divisor's top half and corrected at most twice.
constexpr QuotientRemainder Divide(UInt128 numerator, std::uint64_t divisor) {
  constexpr std::uint64_t kBase = std::uint64_t{1} << 32;
  // Normalise: the divisor's top bit set makes each estimate at most two too large.
  const int shift = std::countl_zero(divisor);
  divisor <<= shift;
  const std::uint64_t high =
      shift == 0 ? numerator.high : (numerator.high << shift) | (numerator.low >> (64 - shift));
  const std::uint64_t low = numerator.low << shift;
  const std::uint64_t divisorHigh = divisor >> 32;
  const std::uint64_t divisorLow = divisor & (kBase - 1);

  // One 32-bit quotient digit of (top * 2^32 + next) / divisor, where top < divisor.
  auto digit = [=](std::uint64_t top, std::uint64_t next) {
    std::uint64_t estimate = top / divisorHigh;
    std::uint64_t rest = top % divisorHigh;
    while (estimate >= kBase || estimate * divisorLow > (rest << 32 | next)) {
      --estimate;
      rest += divisorHigh;
      if (rest >= kBase) break;
    }
    return estimate;
  };
  const std::uint64_t first = digit(high, low >> 32);
  // The partial remainder is below the divisor, so arithmetic modulo 2^64 gives it exactly.
  const std::uint64_t middle = (high << 32 | low >> 32) - first * divisor;
  const std::uint64_t second = digit(middle, low & (kBase - 1));
  const std::uint64_t remainder = (middle << 32 | (low & (kBase - 1))) - second * divisor;
  return QuotientRemainder{first << 32 | second, remainder >> shift};
}

}  // namespace portable

#if defined(__SIZEOF_INT128__)
// GCC and Clang have a 128-bit integer on 64-bit targets; the compiler picks the best
// instructions for it (one MUL on x86_64, MUL and UMULH on arm64).
__extension__ typedef unsigned __int128 NativeUInt128;

constexpr UInt128 Multiply(std::uint64_t a, std::uint64_t b) {
  const NativeUInt128 product = static_cast<NativeUInt128>(a) * b;
  return UInt128{static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
}

constexpr QuotientRemainder Divide(UInt128 numerator, std::uint64_t divisor) {
  const NativeUInt128 value = static_cast<NativeUInt128>(numerator.high) << 64 | numerator.low;
  return QuotientRemainder{static_cast<std::uint64_t>(value / divisor),
                           static_cast<std::uint64_t>(value % divisor)};
}
#else
constexpr UInt128 Multiply(std::uint64_t a, std::uint64_t b) { return portable::Multiply(a, b); }

constexpr QuotientRemainder Divide(UInt128 numerator, std::uint64_t divisor) {
  return portable::Divide(numerator, divisor);
}
#endif

}  // namespace wide
