// libFuzzer target: ExtendedToText and the status texts against a slow reference that follows
// the number-to-text rule in exact decimal and integer arithmetic.
//
// Input: a mode byte, then by the mode (its value modulo 3): 0, an x87 80-bit pattern (10 bytes),
// whose magnitude is formatted;
// 1, the total and the available bytes (8 bytes each, little-endian); 2, 12 bytes that choose a
// value near a decimal boundary of the rule. An optional last byte is the decimal separator.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "fuzz/x87/X87Extended.h"
#include "memory/Extended.h"
#include "memory/ExtendedToText.h"
#include "memory/MemoryStatus.h"

namespace {

__extension__ typedef unsigned __int128 UInt128;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// --- Exact decimal expansion -------------------------------------------------------------

// The decimal digits of significand * 2^exponent: digits of an integer D and the number of
// them that lie after the decimal point, so that the value is D / 10^fractionDigits.
struct ExactDecimal {
  std::string digits;
  int fractionDigits;
};

ExactDecimal ExpandExactly(std::uint64_t significand, int exponent) {
  constexpr std::uint32_t kBase = 1000000000;
  std::vector<std::uint32_t> limbs;  // base 10^9, least significant first
  for (std::uint64_t v = significand; v != 0; v /= kBase) limbs.push_back(v % kBase);
  auto multiply = [&limbs](std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs) {
      const std::uint64_t product = limb * factor + carry;
      limb = static_cast<std::uint32_t>(product % kBase);
      carry = product / kBase;
    }
    for (; carry != 0; carry /= kBase) limbs.push_back(carry % kBase);
  };
  // 2^e exactly for e >= 0; for e < 0, 2^e = 5^-e / 10^-e.
  const int count = exponent >= 0 ? exponent : -exponent;
  const std::uint64_t chunk = exponent >= 0 ? (1u << 29) : 1220703125;  // 2^29, 5^13
  const int perChunk = exponent >= 0 ? 29 : 13;
  for (int left = count; left > 0; left -= perChunk) {
    const int step = left < perChunk ? left : perChunk;
    std::uint64_t factor = step == perChunk ? chunk : 1;
    if (step != perChunk) {
      for (int i = 0; i < step; ++i) factor *= exponent >= 0 ? 2 : 5;
    }
    multiply(factor);
  }
  std::string digits = std::to_string(limbs.back());
  for (int i = static_cast<int>(limbs.size()) - 2; i >= 0; --i) {
    const std::string part = std::to_string(limbs[i]);
    digits += std::string(9 - part.size(), '0') + part;
  }
  return ExactDecimal{digits, exponent >= 0 ? 0 : -exponent};
}

// --- The rule ------------------------------------------------------------------------------

// The 18-digit integer for one power: x * 10^power rounded to 64 significant bits, ties to even, then to an
// integer, ties to even. The product lies in [10^16, 2^62).
std::uint64_t ReferenceScaledInteger(const ExactDecimal& x, int power) {
  // y = D * 10^(power - fractionDigits): split D into the integer part and the fraction.
  const int shift = power - x.fractionDigits;
  std::string integerDigits, fraction;
  const int length = static_cast<int>(x.digits.size());
  if (shift >= 0) {
    integerDigits = x.digits + std::string(shift, '0');
  } else if (length + shift > 0) {
    integerDigits = x.digits.substr(0, length + shift);
    fraction = x.digits.substr(length + shift);
  } else {
    fraction = std::string(-(length + shift), '0') + x.digits;
  }
  if (integerDigits.size() > 19) Fail("reference: product beyond 2^62");
  const std::uint64_t whole = integerDigits.empty() ? 0 : std::stoull(integerDigits);
  if (whole < (std::uint64_t{1} << 50) || whole >= (std::uint64_t{1} << 62)) {
    Fail("reference: product out of the expected range");
  }
  // The 64-bit significand keeps j fraction bits; take them from the decimal fraction.
  const int j = 64 - std::bit_width(whole);
  std::uint64_t bits = 0;
  for (int r = 0; r < j; ++r) {
    int carry = 0;
    for (int i = static_cast<int>(fraction.size()) - 1; i >= 0; --i) {
      const int d = (fraction[i] - '0') * 2 + carry;
      fraction[i] = static_cast<char>('0' + d % 10);
      carry = d / 10;
    }
    bits = bits * 2 + static_cast<std::uint64_t>(carry);
  }
  // Compare what is left with one half.
  int versusHalf = -1;
  if (!fraction.empty() && fraction[0] >= '5') {
    versusHalf = fraction[0] > '5' || fraction.find_first_not_of('0', 1) != std::string::npos;
  }
  if (versusHalf > 0 || (versusHalf == 0 && (bits & 1))) ++bits;
  // Now y rounded = whole + bits / 2^j; round that to an integer, ties to even.
  const std::uint64_t one = std::uint64_t{1} << j;
  const std::uint64_t half = one >> 1;
  if (bits == one || bits > half || (bits == half && (whole & 1))) return whole + 1;
  return whole;
}

// An integer divided by 10 in the extended type (rounded to 64 bits), rounded to an integer.
std::uint64_t ReferenceTenth(std::uint64_t value) {
  const int j = 64 - std::bit_width(value / 10);
  const UInt128 scaled = static_cast<UInt128>(value) << j;
  UInt128 significand = scaled / 10;
  const UInt128 remainder = scaled % 10;
  if (remainder > 5 || (remainder == 5 && (significand & 1))) ++significand;
  const UInt128 whole = significand >> j;
  const UInt128 rest = significand - (whole << j);
  const UInt128 half = UInt128{1} << (j - 1);
  return static_cast<std::uint64_t>(whole) +
         ((rest > half || (rest == half && (whole & 1))) ? 1 : 0);
}

std::string ReferenceText(std::uint64_t significand, int exponent, char separator) {
  if (significand == 0) return "0";
  const int log2 = std::bit_width(significand) - 1 + exponent;
  const double scaled = static_cast<double>(log2) * 19728.0 / 65536.0;  // exact
  int e10 = static_cast<int>(std::floor(scaled)) + 1;
  const ExactDecimal x = ExpandExactly(significand, exponent);

  std::uint64_t n = ReferenceScaledInteger(x, 18 - e10);
  if (n >= 1000000000000000000ULL) {
    n = ReferenceTenth(n);
    ++e10;
  } else if (n < 100000000000000000ULL) {
    --e10;  // keep a nonzero first digit
    n = ReferenceScaledInteger(x, 18 - e10);
  }
  const std::string digits18 = std::to_string(n);
  if (digits18.size() != 18) Fail("reference: not 18 digits");

  std::string digits = digits18.substr(0, 15);
  if (digits18[15] >= '5') {
    int i = 14;
    for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
    if (i < 0) {
      digits = "1";
      ++e10;
    } else {
      ++digits[i];
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int count = static_cast<int>(digits.size());

  std::string text;
  if (e10 > 15 || e10 < -3) {
    text = digits.substr(0, 1);
    if (count > 1) text += separator + digits.substr(1);
    text += "E" + std::to_string(e10 - 1);
  } else if (e10 <= 0) {
    text = std::string("0") + separator + std::string(-e10, '0') + digits;
  } else if (count <= e10) {
    text = digits + std::string(e10 - count, '0');
  } else {
    text = digits.substr(0, e10) + separator + digits.substr(e10);
  }
  return text;
}

// --- The share arithmetic --------------------------------------------------------------------

struct Binary {
  std::uint64_t significand;  // 0, or with its top bit set
  int exponent;
};

// Rounds value * 2^exponent (value of any width up to 127 bits) to 64 bits, ties to even;
// sticky says that something nonzero lies below value.
Binary RoundTo64(UInt128 value, int exponent, bool sticky) {
  const int width = 128 - (static_cast<std::uint64_t>(value >> 64) != 0
                               ? std::countl_zero(static_cast<std::uint64_t>(value >> 64))
                               : 64 + std::countl_zero(static_cast<std::uint64_t>(value)));
  if (width <= 64) {
    if (sticky) Fail("reference: sticky bits below a short significand");
    const int up = 64 - width;
    return Binary{static_cast<std::uint64_t>(value << up), exponent - up};
  }
  const int drop = width - 64;
  UInt128 top = value >> drop;
  const bool roundBit = (value >> (drop - 1)) & 1;
  sticky = sticky || (value & ((UInt128{1} << (drop - 1)) - 1)) != 0;
  if (roundBit && (sticky || (top & 1))) ++top;
  if (top >> 64) return Binary{std::uint64_t{1} << 63, exponent + drop + 1};
  return Binary{static_cast<std::uint64_t>(top), exponent + drop};
}

// available / total rounded to 64 bits, then times 100 rounded to 64 bits.
Binary ReferenceShare(std::uint64_t total, std::uint64_t available) {
  if (available == 0) return Binary{0, 0};
  UInt128 quotient = available / total;
  UInt128 remainder = available % total;
  int exponent = 0;
  while (quotient >> 65 == 0) {  // 66 significant bits, then the rest is sticky
    remainder <<= 1;
    quotient <<= 1;
    --exponent;
    if (remainder >= total) {
      remainder -= total;
      quotient |= 1;
    }
  }
  const Binary share = RoundTo64(quotient, exponent, remainder != 0);
  return RoundTo64(static_cast<UInt128>(share.significand) * 100, share.exponent, false);
}

// --- Checks ------------------------------------------------------------------------------------

void Expect(const std::string& actual, const std::string& expected, const std::string& what) {
  if (actual != expected) Fail(what + ": got \"" + actual + "\", expected \"" + expected + "\"");
}

// An x87 bit pattern: its magnitude in the exact type against the reference.
void CheckValue(const std::uint8_t bytes[10], char separator) {
  const std::optional<Extended> value = x87::MagnitudeOf(bytes);
  if (!value) return;  // infinity, NaN or an encoding that no arithmetic makes: no such Extended
  const std::string expected = ReferenceText(value->Significand(), value->Exponent(), separator);
  Expect(ExtendedToText(*value, separator), expected, "ExtendedToText");
}

// Values within a few units in the last place of a decimal boundary of the rule: where the
// 16th digit or the 18th decides, where a carry runs through all digits, or where the estimate
// of the decimal exponent is tight. Random bytes seldom land there.
void CheckNearBoundary(const std::uint8_t* bytes, char separator) {
  std::uint64_t prefix;
  std::int16_t exponent;
  std::memcpy(&prefix, bytes, 8);
  std::memcpy(&exponent, bytes + 8, 2);
  const int steps = static_cast<std::int8_t>(bytes[10]) % 9;
  // 15 digits and a tail: the 18 digits, or 19 where the exponent estimate falls one short
  // and the integer is divided by 10.
  static const char* const kTails[] = {"499.5", "500", "499", "999.5", "000", "999", "4994.5"};
  const char* tail = kTails[bytes[11] % 7];
  prefix = 100000000000000 + prefix % 900000000000000;
  if (bytes[11] >= 128) prefix = 999999999999999;
  char text[64];
  std::snprintf(text, sizeof text, "%llu%se%d", static_cast<unsigned long long>(prefix), tail,
                exponent % 4970);
  long double value = std::strtold(text, nullptr);  // correctly rounded
  const long double toward = steps > 0 ? HUGE_VALL : 0.0L;
  for (int i = 0; i < (steps < 0 ? -steps : steps); ++i) value = std::nextafter(value, toward);
  std::uint8_t valueBytes[10];
  std::memcpy(valueBytes, &value, sizeof valueBytes);
  CheckValue(valueBytes, separator);
}

void CheckStatus(const std::uint8_t* bytes, char separator) {
  std::uint64_t total, available;
  std::memcpy(&total, bytes, 8);
  std::memcpy(&available, bytes + 8, 8);
  const MemoryStatusTexts texts({total, available}, separator);
  // count / 2^20, exact
  Expect(texts.Total(), ReferenceText(total, -20, separator) + " Mbytes", "total");
  Expect(texts.Available(), ReferenceText(available, -20, separator) + " Mbytes", "available");
  if (total == 0) {
    try {
      (void)texts.Share();
      Fail("share of a total of 0 did not fail");
    } catch (const EInvalidOp& e) {
      if (available != 0) Fail("EInvalidOp with something available");
      Expect(e.Message(), "Invalid floating point operation", "message");
    } catch (const EZeroDivide& e) {
      if (available == 0) Fail("EZeroDivide with nothing available");
      Expect(e.Message(), "Floating point division by zero", "message");
    }
    return;
  }
  const Binary share = ReferenceShare(total, available);
  Expect(texts.Share(), ReferenceText(share.significand, share.exponent, separator) + " %",
         "share");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int mode = data[0] % 3;
  const std::size_t need = 1 + (mode == 0 ? 10 : mode == 1 ? 16 : 12);
  if (size < need) return 0;
  const char separator = size > need ? static_cast<char>(data[need]) : '.';
  if (mode == 0) {
    CheckValue(data + 1, separator);
  } else if (mode == 1) {
    CheckStatus(data + 1, separator);
  } else {
    CheckNearBoundary(data + 1, separator);
  }
  return 0;
}
