// Between the x87 80-bit type and the exact type, for the fuzzers and the differential check.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "memory/Extended.h"

static_assert(std::numeric_limits<long double>::digits == 64,
              "the x87 adapter needs long double to be the x87 extended type");

namespace x87 {

// The magnitude of an x87 bit pattern (64-bit significand with its explicit integer bit, then 15
// bits of biased exponent and the sign, little-endian), when it is a finite number that
// arithmetic can produce; nothing for infinities, NaN and the encodings no operation makes
// (unnormals, pseudo-denormals).
inline std::optional<Extended> MagnitudeOf(const std::uint8_t bytes[10]) {
  std::uint64_t significand;
  std::uint16_t signAndExponent;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&signAndExponent, bytes + 8, 2);
  const int biased = signAndExponent & 0x7fff;
  const bool integerBit = significand >> 63;
  if (biased == 0x7fff) return std::nullopt;
  if (biased != 0 && !integerBit) return std::nullopt;
  if (biased == 0 && integerBit) return std::nullopt;
  // A subnormal has the exponent of the smallest normal and no integer bit.
  return Extended::FromParts(significand, (biased == 0 ? 1 : biased) - 16383 - 63);
}

inline std::optional<Extended> MagnitudeOf(long double value) {
  std::uint8_t bytes[10];
  std::memcpy(bytes, &value, sizeof bytes);
  return MagnitudeOf(bytes);
}

// The x87 value of a 64-bit significand (integer bit included) and a biased exponent (0 for a
// subnormal), positive.
inline long double FromBits(std::uint64_t significand, int biasedExponent) {
  std::uint8_t bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &significand, 8);
  const auto exponentBits = static_cast<std::uint16_t>(biasedExponent);
  std::memcpy(bytes + 8, &exponentBits, 2);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// The exact value as long double; it must lie in the x87 range with no more bits than the
// type holds there (every normal value does).
inline long double ToLongDouble(Extended x) {
  if (x.IsZero()) return 0.0L;
  const int biased = x.Exponent() + 63 + 16383;
  assert(biased >= 1 && biased <= 0x7ffe && "beyond the normal range of the x87 type");
  return FromBits(x.Significand(), biased);
}

}  // namespace x87
