// The exact type and the texts built on it against the x87 FPU and the x87 implementation they
// replace: each check aborts with a report at the first difference.
#pragma once

#include <cstdint>
#include <optional>

#include "memory/Extended.h"

namespace differential {

// What the checks have met, for the bounded driver's summary.
struct Counts {
  std::uint64_t statusPairs = 0;       // (total, available) pairs, all three texts
  std::uint64_t zeroTotals = 0;        // of them with a total of 0
  std::uint64_t shareTiesAt100 = 0;    // quotient * 100 exactly halfway between two 64-bit values
  std::uint64_t values = 0;            // texts of single values
  std::uint64_t hardwareProducts = 0;  // x * 10^k or x / 10^-k (|k| <= 27) against the FPU
  std::uint64_t productTies = 0;       // of them exactly halfway at the 64-bit rounding
  std::uint64_t integerTies = 0;       // of them exactly halfway at the rounding to an integer
  std::uint64_t tenths = 0;            // 19-digit integers divided by 10 against the FPU
  std::uint64_t operations = 0;        // products and quotients of arbitrary values
};

Counts& Counted();

// The three texts of (total, available) and the arithmetic under them, bit for bit, against the
// x87 FPU and the x87 implementation; a total of 0 must fail as the FPU does.
void CheckStatus(std::uint64_t total, std::uint64_t available);

// The text of an x87 value (finite, >= 0, subnormals included) against the x87 implementation,
// and the product with each power of ten the rule may use against the FPU where that power is
// exact there.
void CheckValue(long double value);

// a * b and a / b against the FPU; both must keep their results in the x87 normal range.
void CheckOperations(Extended a, Extended b);

// value * 10^power (|power| <= 27) and its rounding to an integer against the FPU.
void CheckPowerOfTen(Extended value, int power);

// --- Values built to sit on or next to a rounding tie -------------------------------------

// A value whose product with 10^power (1 <= power <= 27) has 65 significant bits ending in 1:
// exactly halfway between two 64-bit values. seed picks the value and its scale; the value's
// own rule may use another power, so check it with both CheckValue and CheckPowerOfTen.
Extended ProductTie(int power, std::uint64_t seed);

// A value x whose product x * 10^power is an integer and a half exactly, with the integer of 18
// digits: a tie at the rounding to an integer. power in -2 .. 26 (no other power has one).
Extended IntegerTie(int power, std::uint64_t seed);

// (total, available) whose quotient lies 1/(2 total) of a unit in the last place above or below
// a tie of the 64-bit rounding, as close as two integers allow. total must be odd, from 3 to
// 2^63; seed picks the scale of available, which can be any size below 2^64. Nothing when the
// scale picked has no such available.
struct Pair {
  std::uint64_t total;
  std::uint64_t available;
};
std::optional<Pair> ShareNearTie(std::uint64_t total, std::uint64_t seed, bool above);

}  // namespace differential
