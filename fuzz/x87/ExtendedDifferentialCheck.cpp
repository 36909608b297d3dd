// Bounded, deterministic differential check of the exact type and the texts against the x87 FPU
// and the x87 implementation they replace: the status rows, random (total, available) pairs over
// 32-bit and 64-bit ranges, values built on and next to rounding ties, and the whole exponent
// range of the x87 type. Stops at the first difference; prints what it covered.
//   ExtendedDifferentialCheck [random pairs, default 10000000] [scale of the other parts, default
//   1]
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz/x87/Differential.h"
#include "fuzz/x87/X87Extended.h"
#include "memory/Extended.h"
#include "memory/WideInteger.h"

namespace {

using differential::Counted;

// SplitMix64: a fixed sequence, so that every run covers the same inputs.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A value of a random width, 0 to 64 bits.
  std::uint64_t OfAnyWidth() {
    const int width = static_cast<int>(Next() % 65);
    return width == 0 ? 0 : Next() >> (64 - width);
  }

 private:
  std::uint64_t state_;
};

class Stage {
 public:
  explicit Stage(const char* name) : name_(name), start_(std::chrono::steady_clock::now()) {
    std::printf("-- %s\n", name);
    std::fflush(stdout);
  }
  ~Stage() {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    std::printf("   %s: %.1f s\n", name_, elapsed.count());
  }

 private:
  const char* name_;
  std::chrono::steady_clock::time_point start_;
};

// The rows of the status table, and figures beyond 32 bits.
void StatusRows() {
  Stage stage("status rows");
  const std::uint64_t rows[][2] = {{536330240, 123456789},
                                   {536330240, 536330240},
                                   {2147483648, 0},
                                   {4294967295, 1},
                                   {3, 2},
                                   {3, 1},
                                   {105, 104},
                                   {1048575, 1048575},
                                   {1529017890, 1237223504},
                                   {1640016326, 595705309},
                                   {100, 150},
                                   {0, 0},
                                   {0, 5},
                                   {25769803776, 8589934592},
                                   {4294967296, 4294967296},
                                   {5368709121, 4294967297},
                                   {18446744073709551615ULL, 1},
                                   {1, 18446744073709551615ULL},
                                   {18446744073709551615ULL, 18446744073709551615ULL}};
  for (const auto& row : rows) differential::CheckStatus(row[0], row[1]);
}

void RandomPairs(std::uint64_t count, Random& random) {
  Stage stage("random (total, available) pairs");
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t total, available;
    switch (i % 4) {
      case 0:  // both 32-bit, as the original record holds them
        total = random.Next() >> 32;
        available = random.Next() >> 32;
        break;
      case 1:  // both 64-bit
        total = random.Next();
        available = random.Next();
        break;
      case 2: {  // available a share of total, as on a real machine
        total = random.OfAnyWidth();
        const std::uint64_t fraction = random.Next();
        available = wide::Multiply(total, fraction).high;
        break;
      }
      default:  // each of any width, 0 included
        total = random.OfAnyWidth();
        available = random.OfAnyWidth();
        break;
    }
    differential::CheckStatus(total, available);
  }
}

void CheckWithNeighbours(Extended x, int power) {
  for (int step = -2; step <= 2; ++step) {
    const Extended y = Extended::FromParts(x.Significand() + step, x.Exponent());
    differential::CheckPowerOfTen(y, power);
    differential::CheckValue(x87::ToLongDouble(y));
  }
}

void Ties(int scale, Random& random) {
  {
    Stage stage("products with 10^1 .. 10^27 on and next to a 64-bit tie");
    for (int power = 1; power <= 27; ++power) {
      for (int i = 0; i < 2000 * scale; ++i) {
        CheckWithNeighbours(differential::ProductTie(power, random.Next()), power);
      }
    }
  }
  {
    Stage stage("18-digit products on and next to an integer and a half");
    for (int power = -2; power <= 26; ++power) {
      for (int i = 0; i < 2000 * scale; ++i) {
        CheckWithNeighbours(differential::IntegerTie(power, random.Next()), power);
      }
    }
  }
  {
    Stage stage("values next to the 16th digit's and the 18th digit's boundaries");
    // 15 digits and a tail that puts the 16th to 19th digits on a boundary of the cut, then a
    // few units in the last place either way; exponents over the whole decimal range.
    static const char* const kTails[] = {"500", "499", "5", "4995", "999", "9995", "000", "0005"};
    for (int i = 0; i < 100000 * scale; ++i) {
      std::uint64_t prefix = 100000000000000 + random.Next() % 900000000000000;
      if (i % 16 == 0) prefix = 999999999999999;
      const char* tail = kTails[random.Next() % 8];
      const int exponent = static_cast<int>(random.Next() % 9880) - 4950;
      char text[64];
      std::snprintf(text, sizeof text, "%llu%se%d", static_cast<unsigned long long>(prefix), tail,
                    exponent);
      long double value = std::strtold(text, nullptr);  // correctly rounded
      const int steps = static_cast<int>(random.Next() % 7) - 3;
      const long double toward = steps > 0 ? HUGE_VALL : 0.0L;
      for (int s = 0; s < std::abs(steps); ++s) value = std::nextafter(value, toward);
      if (value > 0 && std::isfinite(value)) differential::CheckValue(value);
    }
  }
  {
    Stage stage("shares next to a tie of the quotient");
    int made = 0;
    for (int i = 0; i < 400000 * scale; ++i) {
      // An odd total of 2 to 63 bits: 32-bit totals half the time.
      const int bits = i % 2 == 0 ? 2 + static_cast<int>(random.Next() % 31)
                                  : 2 + static_cast<int>(random.Next() % 62);
      const std::uint64_t total =
          (random.Next() >> (64 - bits)) | (std::uint64_t{1} << (bits - 1)) | 1;
      const std::optional<differential::Pair> pair =
          differential::ShareNearTie(total, random.Next(), i % 4 < 2);
      if (!pair) continue;
      differential::CheckStatus(pair->total, pair->available);
      ++made;
    }
    std::printf("   %d pairs built\n", made);
  }
}

// Every exponent of the x87 type, normal and subnormal, with several significands each.
void ExponentRange(Random& random) {
  Stage stage("the whole exponent range");
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  for (int biased = 1; biased <= 0x7ffe; ++biased) {
    const std::uint64_t significands[] = {kTop, ~std::uint64_t{0}, kTop + 1, random.Next() | kTop,
                                          random.Next() | kTop};
    for (const std::uint64_t significand : significands) {
      differential::CheckValue(x87::FromBits(significand, biased));
    }
  }
  for (int width = 1; width <= 63; ++width) {  // subnormals: no integer bit, the exponent field 0
    const std::uint64_t top = std::uint64_t{1} << (width - 1);
    const std::uint64_t significands[] = {top, top | (top - 1), top | (random.Next() & (top - 1))};
    for (const std::uint64_t significand : significands) {
      differential::CheckValue(x87::FromBits(significand, 0));
    }
  }
}

// Arbitrary values where the powers of ten are exact in the FPU, and arbitrary operands.
void ArbitraryValues(int scale, Random& random) {
  Stage stage("arbitrary values and operands");
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  for (int i = 0; i < 500000 * scale; ++i) {
    // 2^-40 .. 2^150: values whose rule uses a power of ten between 10^-27 and 10^27.
    const int exponent = static_cast<int>(random.Next() % 190) - 40 - 63;
    differential::CheckValue(
        x87::ToLongDouble(Extended::FromParts(random.Next() | kTop, exponent)));
    const Extended a =
        Extended::FromParts(random.Next() | kTop, static_cast<int>(random.Next() % 400) - 200);
    const Extended b =
        Extended::FromParts(random.Next() | kTop, static_cast<int>(random.Next() % 400) - 200);
    differential::CheckOperations(a, b);
  }
}

void PrintControlWord() {
  std::uint16_t controlWord = 0;
  __asm__ volatile("fnstcw %0" : "=m"(controlWord));
  const int precision = (controlWord >> 8) & 3;
  const int rounding = (controlWord >> 10) & 3;
  std::printf("x87 control word 0x%04x: %s, %s\n", controlWord,
              precision == 3 ? "64-bit significand" : "NOT the 64-bit significand",
              rounding == 0 ? "rounding to nearest" : "NOT rounding to nearest");
  if (precision != 3 || rounding != 0) std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t pairs = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000;
  const int scale = argc > 2 ? std::atoi(argv[2]) : 1;
  const auto start = std::chrono::steady_clock::now();
  PrintControlWord();
  Random random(0x5EED2026121511ULL);
  StatusRows();
  RandomPairs(pairs, random);
  Ties(scale, random);
  ExponentRange(random);
  ArbitraryValues(scale, random);

  const differential::Counts& c = Counted();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("\nno difference in %.0f s:\n", elapsed.count());
  std::printf(
      "  %llu status pairs (%llu with a total of 0), %llu of their shares an exact tie at "
      "the product with 100\n",
      static_cast<unsigned long long>(c.statusPairs), static_cast<unsigned long long>(c.zeroTotals),
      static_cast<unsigned long long>(c.shareTiesAt100));
  std::printf("  %llu texts of single values\n", static_cast<unsigned long long>(c.values));
  std::printf(
      "  %llu products with a power of ten against the FPU: %llu exact 64-bit ties, "
      "%llu ties at the integer\n",
      static_cast<unsigned long long>(c.hardwareProducts),
      static_cast<unsigned long long>(c.productTies),
      static_cast<unsigned long long>(c.integerTies));
  std::printf("  %llu 19-digit integers divided by 10, %llu products and quotients\n",
              static_cast<unsigned long long>(c.tenths),
              static_cast<unsigned long long>(c.operations));
  return 0;
}
