// libFuzzer target: the exact type and the texts against the x87 FPU and the x87 implementation
// they replace, bit for bit and text for text.
//
// Input: a mode byte, then by the mode (its value modulo 5): 0, total and available (8 bytes
// each, little-endian); 1, an x87 80-bit pattern (10 bytes), whose magnitude is formatted; 2, two
// operands as significand (8 bytes) and exponent (2 bytes) each; 3, a total (8 bytes) and a seed
// (8 bytes) for a share next to a tie; 4, a power (1 byte) and a seed (8 bytes) for a product on
// a tie.
#include <cstdint>
#include <cstring>
#include <optional>

#include "fuzz/x87/Differential.h"
#include "fuzz/x87/X87Extended.h"
#include "memory/Extended.h"

namespace {

std::uint64_t Read64(const std::uint8_t* bytes) {
  std::uint64_t value;
  std::memcpy(&value, bytes, 8);
  return value;
}

// An operand whose products and quotients stay in the x87 normal range.
Extended Operand(const std::uint8_t* bytes) {
  std::uint16_t exponent;
  std::memcpy(&exponent, bytes + 8, 2);
  return Extended::FromParts(Read64(bytes) | std::uint64_t{1} << 63, exponent % 400 - 200);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int mode = data[0] % 5;
  static constexpr std::size_t kNeed[] = {16, 10, 20, 16, 9};
  if (size < 1 + kNeed[mode]) return 0;
  const std::uint8_t* bytes = data + 1;
  switch (mode) {
    case 0:
      differential::CheckStatus(Read64(bytes), Read64(bytes + 8));
      break;
    case 1: {
      std::uint8_t pattern[10];
      std::memcpy(pattern, bytes, 10);
      pattern[9] &= 0x7f;  // the magnitude: the type has no sign
      if (const std::optional<Extended> value = x87::MagnitudeOf(pattern)) {
        long double x = 0;
        std::memcpy(&x, pattern, 10);
        differential::CheckValue(x);
      }
      break;
    }
    case 2:
      differential::CheckOperations(Operand(bytes), Operand(bytes + 10));
      break;
    case 3: {
      const std::uint64_t total = (Read64(bytes) >> 1) | 3;  // odd, 3 .. 2^63
      const std::uint64_t seed = Read64(bytes + 8);
      if (const std::optional<differential::Pair> pair =
              differential::ShareNearTie(total, seed, seed >> 63)) {
        differential::CheckStatus(pair->total, pair->available);
      }
      break;
    }
    default: {
      const int choice = bytes[0] % 56;  // 27 product ties (10^1 .. 10^27), 29 integer ties
      const std::uint64_t seed = Read64(bytes + 1);
      if (choice < 27) {
        const int power = choice + 1;
        const Extended x = differential::ProductTie(power, seed);
        differential::CheckPowerOfTen(x, power);
        differential::CheckValue(x87::ToLongDouble(x));
      } else {
        const int power = choice - 29;  // -2 .. 26
        const Extended x = differential::IntegerTie(power, seed);
        differential::CheckPowerOfTen(x, power);
        differential::CheckValue(x87::ToLongDouble(x));
      }
      break;
    }
  }
  return 0;
}
