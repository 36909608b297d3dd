// The differential checks: the exact type's results, bit for bit, and the texts against the x87.
#include "fuzz/x87/Differential.h"

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/Exception.h"
#include "fuzz/x87/X87Extended.h"
#include "fuzz/x87/X87ExtendedToText.h"
#include "memory/ExtendedToText.h"
#include "memory/MemoryStatus.h"
#include "memory/WideInteger.h"

namespace differential {
namespace {

__extension__ typedef unsigned __int128 UInt128;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "DIFFERENCE: %s\n", what.c_str());
  std::abort();
}

std::string Show(Extended x) {
  char text[64];
  std::snprintf(text, sizeof text, "0x%016llx * 2^%d",
                static_cast<unsigned long long>(x.Significand()), x.Exponent());
  return text;
}

std::string Show(long double x) {
  const std::optional<Extended> magnitude = x87::MagnitudeOf(x);
  return magnitude ? Show(*magnitude) : "(not a finite x87 value)";
}

void SameText(const std::string& ours, const std::string& x87, const std::string& what) {
  if (ours != x87) Fail(what + ": \"" + ours + "\", the x87 gives \"" + x87 + "\"");
}

void SameBits(Extended ours, long double hardware, const std::string& what) {
  const std::optional<Extended> expected = x87::MagnitudeOf(hardware);
  if (!expected || !(*expected == ours)) {
    Fail(what + ": " + Show(ours) + ", the FPU gives " + Show(hardware));
  }
}

std::string ShowPair(std::uint64_t total, std::uint64_t available) {
  return "total " + std::to_string(total) + ", available " + std::to_string(available);
}

// 10^0 .. 10^27 in long double, each exact.
const long double* PowersOfTen() {
  static const auto table = [] {
    struct Table {
      long double value[28];
    } t{};
    long double power = 1.0L;
    for (int k = 0; k <= 27; ++k, power *= 10.0L) t.value[k] = power;
    return t;
  }();
  return table.value;
}

std::uint64_t FiveTo(int power) {
  std::uint64_t value = 1;
  for (int i = 0; i < power; ++i) value *= 5;
  return value;
}

// The exact value significand * multiplier lies exactly halfway between two 64-bit values.
bool ProductIsTie(std::uint64_t significand, std::uint64_t multiplier) {
  const wide::UInt128 product = wide::Multiply(significand, multiplier);
  if (product.high == 0) return false;                   // fits 64 bits: exact
  const int drop = 64 - std::countl_zero(product.high);  // bits below the top 64
  const UInt128 value = static_cast<UInt128>(product.high) << 64 | product.low;
  const UInt128 below = value & ((static_cast<UInt128>(1) << drop) - 1);
  return below == static_cast<UInt128>(1) << (drop - 1);
}

void CheckTenth(std::uint64_t integer) {
  const std::uint64_t ours = RoundToInteger(Extended(integer) / Extended(10));
  const long double hardware = std::nearbyint(static_cast<long double>(integer) / 10.0L);
  if (ours != static_cast<std::uint64_t>(hardware)) {
    Fail("tenth of " + std::to_string(integer) + ": " + std::to_string(ours));
  }
  ++Counted().tenths;
}

// floor(log2 x * 19728 / 65536) + 1: the rule's first estimate of the decimal exponent.
int EstimatedExponent10(Extended x) {
  const int product = x.Log2() * 19728;
  return (product >= 0 ? product / 65536 : -((-product + 65535) / 65536)) + 1;
}

std::uint64_t PowMod(std::uint64_t base, int exponent, std::uint64_t modulus) {
  std::uint64_t result = 1 % modulus;
  for (; exponent > 0; --exponent) {
    result = static_cast<std::uint64_t>(static_cast<UInt128>(result) * base % modulus);
  }
  return result;
}

}  // namespace

Counts& Counted() {
  static Counts counts;
  return counts;
}

void CheckStatus(std::uint64_t total, std::uint64_t available) {
  const MemoryStatusTexts texts = FormatMemoryStatus({total, available}, '.');
  SameText(texts.Total(), x87::MegabyteText(total, '.'),
           "total text of " + ShowPair(total, available));
  SameText(texts.Available(), x87::MegabyteText(available, '.'),
           "available text of " + ShowPair(total, available));
  constexpr Extended kOneOver1024 = Extended::FromParts(1, -10);
  for (const std::uint64_t bytes : {total, available}) {
    SameBits(Extended(bytes) * kOneOver1024 * kOneOver1024,
             static_cast<long double>(bytes) * (1.0L / 1024.0L) * (1.0L / 1024.0L),
             "megabytes of " + std::to_string(bytes));
  }
  ++Counted().statusPairs;

  if (total == 0) {
    // What the FPU raises for the same division, against what the share throws.
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile long double dividend = static_cast<long double>(available);
    volatile long double quotient = dividend / 0.0L;
    (void)quotient;
    const bool invalid = std::fetestexcept(FE_INVALID);
    const bool byZero = std::fetestexcept(FE_DIVBYZERO);
    try {
      (void)texts.Share();
      Fail("no failure for " + ShowPair(total, available));
    } catch (const EInvalidOp&) {
      if (!invalid || byZero)
        Fail("EInvalidOp where the FPU divides by zero: " + ShowPair(0, available));
    } catch (const EZeroDivide&) {
      if (!byZero || invalid)
        Fail("EZeroDivide where the FPU finds 0 / 0: " + ShowPair(0, available));
    }
    ++Counted().zeroTotals;
    return;
  }
  const Extended quotient = Extended(available) / Extended(total);
  const long double hardwareQuotient =
      static_cast<long double>(available) / static_cast<long double>(total);
  SameBits(quotient, hardwareQuotient, "quotient of " + ShowPair(total, available));
  SameBits(quotient * Extended(100), hardwareQuotient * 100.0L,
           "share of " + ShowPair(total, available));
  if (!quotient.IsZero() && ProductIsTie(quotient.Significand(), 100)) ++Counted().shareTiesAt100;
  SameText(texts.Share(), x87::ExtendedToText(x87::Share(total, available), '.') + " %",
           "share text of " + ShowPair(total, available));
}

void CheckValue(long double value) {
  const std::optional<Extended> x = x87::MagnitudeOf(value);
  if (!x || std::signbit(value)) Fail("CheckValue needs a finite value >= 0: " + Show(value));
  SameText(ExtendedToText(*x, '.'), x87::ExtendedToText(value, '.'), "text of " + Show(*x));
  ++Counted().values;
  if (x->IsZero()) return;
  // The rule's power, and the next one it takes when its estimate was one too high.
  const int power = 18 - EstimatedExponent10(*x);
  for (const int k : {power, power + 1}) {
    if (k >= -27 && k <= 27) CheckPowerOfTen(*x, k);
  }
}

void CheckPowerOfTen(Extended value, int power) {
  const long double x = x87::ToLongDouble(value);
  const long double hardware = power >= 0 ? x * PowersOfTen()[power] : x / PowersOfTen()[-power];
  const Extended ours = MultiplyByPowerOfTen(value, power);
  SameBits(ours, hardware, Show(value) + " * 10^" + std::to_string(power));
  Counts& counts = Counted();
  ++counts.hardwareProducts;
  if (power > 0 && ProductIsTie(value.Significand(), FiveTo(power))) ++counts.productTies;
  if (hardware >= 18446744073709551616.0L) return;  // no integer the rule would round
  const std::uint64_t integer = RoundToInteger(ours);
  if (integer != static_cast<std::uint64_t>(std::nearbyint(hardware))) {
    Fail("integer of " + Show(ours) + ": " + std::to_string(integer));
  }
  if (hardware - std::floor(hardware) == 0.5L) ++counts.integerTies;
  if (integer >= 1000000000000000000ULL) CheckTenth(integer);
}

void CheckOperations(Extended a, Extended b) {
  const long double x = x87::ToLongDouble(a), y = x87::ToLongDouble(b);
  SameBits(a * b, x * y, Show(a) + " * " + Show(b));
  if (!b.IsZero()) SameBits(a / b, x / y, Show(a) + " / " + Show(b));
  ++Counted().operations;
}

Extended ProductTie(int power, std::uint64_t seed) {
  // r odd with r * 5^power of exactly 65 bits; then r * 2^e * 10^power = r * 5^power * 2^(e+power).
  const std::uint64_t five = FiveTo(power);
  const UInt128 low = ((static_cast<UInt128>(1) << 64) + five - 1) / five;
  const UInt128 high = (static_cast<UInt128>(1) << 65) / five;  // exclusive
  std::uint64_t r = static_cast<std::uint64_t>(low + seed % (high - low));
  if (r % 2 == 0) r = r + 1 < high ? r + 1 : r - 1;
  // Scale so that the product is near the 18-digit range, where the rule would use this power.
  const int exponent = -power - 5 - static_cast<int>((seed >> 60) % 3);
  return Extended::FromParts(r, exponent);
}

Extended IntegerTie(int power, std::uint64_t seed) {
  constexpr std::uint64_t kTenTo17 = 100000000000000000ULL;
  if (power <= 0) {
    // x * 10^power = n + 1/2 for x = (2n + 1) * 5^m * 2^(m-1), m = -power.
    const int m = -power;
    const std::uint64_t five = FiveTo(m);
    const std::uint64_t limit = std::min<std::uint64_t>(10 * kTenTo17, (~0ULL / five - 1) / 2);
    const std::uint64_t n = kTenTo17 + seed % (limit - kTenTo17);
    return Extended::FromParts((2 * n + 1) * five, m - 1);
  }
  // x = r / 2^(power+1) with r odd and r * 5^power = 2n + 1 of 18 digits.
  const std::uint64_t five = FiveTo(power);
  const std::uint64_t low = (2 * kTenTo17 + five - 1) / five;
  const std::uint64_t high = (20 * kTenTo17 - 1) / five;
  std::uint64_t r = low + seed % (high - low + 1);
  if (r % 2 == 0) r = r + 1 <= high ? r + 1 : r - 1;
  return Extended::FromParts(r, -(power + 1));
}

std::optional<Pair> ShareNearTie(std::uint64_t total, std::uint64_t seed, bool above) {
  // available * 2^s = Q * total + remainder with Q of 64 bits and the remainder (total +- 1)/2:
  // then available / total = (Q + remainder / total) * 2^-s, 1/(2 total) of a unit from half.
  const int bits = std::bit_width(total);
  const int s = bits + static_cast<int>(seed % (64 + 16 - bits));  // bits .. 79
  const std::uint64_t remainder = above ? (total + 1) / 2 : (total - 1) / 2;
  const std::uint64_t inverse = PowMod((total + 1) / 2, s, total);  // of 2^s, modulo total
  // Every available = c + j * total has that remainder.
  const std::uint64_t c =
      static_cast<std::uint64_t>(static_cast<UInt128>(remainder) * inverse % total);
  if (s <= 63) {
    // Q = j * 2^s + floor(c * 2^s / total) lies in [2^63, 2^64) for j in [2^(63-s), 2^(64-s)).
    const std::uint64_t jLow = std::uint64_t{1} << (63 - s);
    const std::uint64_t j = jLow + (seed >> 8) % jLow;
    return Pair{total, c + j * total};
  }
  // A share below 100 %: Q has 64 bits only if total * 2^(63-s) <= c < total * 2^(64-s).
  const UInt128 scaled = static_cast<UInt128>(c) << (s - 64);
  if (scaled >= total || (scaled << 1) < total) return std::nullopt;
  return Pair{total, c};
}

}  // namespace differential
