// The number-to-text rule and the status arithmetic as computed before the exact type, on the x87
// FPU: the reference that the exact type and its ExtendedToText must match bit for bit and text for
// text, computed apart from them (the FPU, GMP and the C library's layout). Built only where long
// double is the x87 80-bit type.
#include "fuzz/x87/X87ExtendedToText.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <gmp.h>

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

// x * 10^power rounded once to 64 bits, ties to even, for powers whose ten is not exact in the
// extended type: the exact rational value in GMP's integers (a library of its own, so that the
// reference shares no arithmetic with the exact type it checks), then rounded as the hardware
// would.
struct Rounded64 {
  std::uint64_t significand;
  int exponent;
};

// A GMP integer that frees itself.
class Mpz {
 public:
  Mpz() { mpz_init(value_); }
  ~Mpz() { mpz_clear(value_); }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
  mpz_ptr get() { return value_; }

 private:
  mpz_t value_;
};

// The top 64 bits of numerator / denominator (numerator >= denominator * 2^65, so the quotient
// has at least 66 bits), rounded to nearest, ties to even, with the binary exponent of their
// last bit (the quotient's bits below them and the remainder decide the rounding).
Rounded64 RoundQuotient(mpz_ptr numerator, mpz_ptr denominator) {
  Mpz quotient, remainder;
  mpz_tdiv_qr(quotient.get(), remainder.get(), numerator, denominator);
  const int dropped = static_cast<int>(mpz_sizeinbase(quotient.get(), 2)) - 64;
  const bool roundBit = mpz_tstbit(quotient.get(), dropped - 1) != 0;
  const bool sticky = mpz_scan1(quotient.get(), 0) < static_cast<mp_bitcnt_t>(dropped - 1) ||
                      mpz_sgn(remainder.get()) != 0;
  Mpz top;
  mpz_tdiv_q_2exp(top.get(), quotient.get(), static_cast<mp_bitcnt_t>(dropped));
  std::uint64_t significand = 0;
  mpz_export(&significand, nullptr, -1, sizeof significand, 0, 0, top.get());
  int exponent = dropped;
  if (roundBit && (sticky || (significand & 1))) {
    if (++significand == 0) {
      significand = std::uint64_t{1} << 63;
      ++exponent;
    }
  }
  return Rounded64{significand, exponent};
}

Rounded64 ExactScaled(const Binary& x, int power) {
  // x * 10^power = significand * 5^power * 2^(exponent + power): numerator / denominator, both
  // integers, times 2^(exponent + power - shift), with the numerator shifted so that the
  // quotient has at least 66 bits.
  Mpz numerator, denominator;
  mpz_import(numerator.get(), 1, -1, sizeof x.significand, 0, 0, &x.significand);
  mpz_set_ui(denominator.get(), 1);
  if (power > 0) {
    Mpz five;
    mpz_ui_pow_ui(five.get(), 5, static_cast<unsigned long>(power));
    mpz_mul(numerator.get(), numerator.get(), five.get());
  } else {
    mpz_ui_pow_ui(denominator.get(), 5, static_cast<unsigned long>(-power));
  }
  const int shift = static_cast<int>(mpz_sizeinbase(denominator.get(), 2)) + 66;
  mpz_mul_2exp(numerator.get(), numerator.get(), static_cast<mp_bitcnt_t>(shift));
  Rounded64 rounded = RoundQuotient(numerator.get(), denominator.get());
  rounded.exponent += x.exponent + power - shift;
  return rounded;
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

// The text of digits * 10^power (digits from 10^14 to 10^15) in the general format with 15
// significant digits, laid out by the C library's %Lg: fixed notation for decimal exponents -4 to
// 14, scientific otherwise, trailing zeros dropped. Only the spelling of the exponent ("e-07",
// "e+15") and the separator are rewritten to the program's ("E-7", "E15"). long double carries
// 19 digits, so %.15Lg gives the 15 digits back exactly; far from 1 (where its subnormals would
// lose digits) the value is shifted by a power of ten that the exponent then gets back, which
// changes nothing of the layout, as such values are scientific either way.
std::string GeneralFormat(std::uint64_t digits, int power, char decimalSeparator) {
  constexpr int kFarAway = 1000;
  const int shift = power > kFarAway ? power - kFarAway : power < -kFarAway ? power + kFarAway : 0;
  char decimal[48];
  std::snprintf(decimal, sizeof decimal, "%llue%d", static_cast<unsigned long long>(digits),
                power - shift);
  char general[64];
  std::snprintf(general, sizeof general, "%.15Lg", std::strtold(decimal, nullptr));
  std::string text = general;
  if (const std::size_t point = text.find('.'); point != std::string::npos) {
    text[point] = decimalSeparator;
  }
  const std::size_t e = text.find('e');
  if (e == std::string::npos) return text;
  const long exponent = std::strtol(text.c_str() + e + 1, nullptr, 10) + shift;
  return text.substr(0, e) + "E" + std::to_string(exponent);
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

  // From here on the text is made another way than the program makes it, so that a fault in its
  // layout cannot hide in a copy of the same steps: the 15 digits by one rounding of the integer
  // on the 16th digit, then the C library's general format for them.
  const std::uint64_t digits15 = (digits18 + 500) / 1000;  // up when d16 >= 5; may reach 10^15
  return std::string(text, out) + GeneralFormat(digits15, exponent10 - 15, decimalSeparator);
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
