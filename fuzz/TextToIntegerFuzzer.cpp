// libFuzzer target: TextToInteger against a slow reference written from the conversion rule.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/Exception.h"
#include "memory/TextToInteger.h"

namespace {

// The rule read plainly: the form by the first character after the leading spaces, then all
// digits to the end. Range checks count significant digits and compare in 64 bits instead of
// guarding each step, so they do not share a mistake with the conversion.
std::optional<std::int64_t> Reference(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return std::nullopt;

  bool hexadecimal = false;
  bool negative = false;
  const char first = text[i];
  if (first == '-' || first == '+') {
    negative = first == '-';
    ++i;
  } else if (first == '$' || first == 'x' || first == 'X') {
    hexadecimal = true;
    ++i;
  } else if (first == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hexadecimal = true;
    i += 2;
  }
  const std::string digits = text.substr(i);
  if (digits.empty()) return std::nullopt;

  const std::string allowed = hexadecimal ? "0123456789abcdefABCDEF" : "0123456789";
  for (char c : digits) {
    if (allowed.find(c) == std::string::npos) return std::nullopt;
  }
  const std::size_t firstSignificant = digits.find_first_not_of('0');
  const std::string significant =
      firstSignificant == std::string::npos ? "" : digits.substr(firstSignificant);

  std::int64_t value = 0;
  if (hexadecimal) {
    if (significant.size() > 8) return std::nullopt;
    for (char c : significant) {
      const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
      value = value * 16 + digit;
    }
    return value >= 0x80000000LL ? value - 0x100000000LL : value;  // the 32 bits, signed
  }
  if (significant.size() > 10) return std::nullopt;
  for (char c : significant) value = value * 10 + (c - '0');
  if (negative) value = -value;
  if (value > 2147483647LL || value < -2147483648LL) return std::nullopt;
  return value;
}

[[noreturn]] void Mismatch(const std::string& text, const std::string& what) {
  std::fprintf(stderr, "TextToInteger mismatch for text of %zu bytes: %s\n", text.size(),
               what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int64_t> expected = Reference(text);
  try {
    const std::int32_t value = TextToInteger(text);
    if (!expected) Mismatch(text, "accepted, gave " + std::to_string(value));
    if (value != *expected) {
      Mismatch(text, "gave " + std::to_string(value) + ", expected " + std::to_string(*expected));
    }
  } catch (const EConvertError& e) {
    if (expected) Mismatch(text, "refused, expected " + std::to_string(*expected));
    if (e.Message() != "'" + text + "' is not a valid integer value") {
      Mismatch(text, "wrong message");
    }
  }
  return 0;
}
