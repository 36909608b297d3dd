// Text-to-integer conversion over the whole text: optional leading blanks, a sign or a
// hexadecimal prefix, then digits to the end.
#include "memory/TextToInteger.h"

#include <optional>
#include <string>
#include <utility>

#include "base/Exception.h"

namespace {

std::optional<std::uint32_t> HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  return std::nullopt;
}

// One or more hexadecimal digits; the 32 bits are read as a signed number.
std::optional<std::int32_t> ParseHexadecimal(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    const auto digit = HexDigit(c);
    if (!digit || value > 0x0FFFFFFFu) return std::nullopt;
    value = value << 4 | *digit;
  }
  return static_cast<std::int32_t>(value);
}

// One or more decimal digits, the magnitude of a number of the given sign.
std::optional<std::int32_t> ParseDecimal(std::string_view digits, bool negative) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t magnitude = 0;
  for (char c : digits) {
    if (c < '0' || c > '9' || magnitude > 214748364u) return std::nullopt;
    magnitude = magnitude * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (magnitude > (negative ? 2147483648u : 2147483647u)) return std::nullopt;
  // Negated in unsigned arithmetic so that 2147483648 becomes the smallest int32 without
  // overflow.
  return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}

bool IsHexPrefixLetter(char c) { return c == 'x' || c == 'X'; }

std::optional<std::int32_t> Parse(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;  // empty, or blanks alone
  const std::string_view rest = text.substr(first);
  switch (rest[0]) {
    case '-':
      return ParseDecimal(rest.substr(1), true);
    case '+':
      return ParseDecimal(rest.substr(1), false);
    case '$':
    case 'x':
    case 'X':
      return ParseHexadecimal(rest.substr(1));
    case '0':
      if (rest.size() >= 2 && IsHexPrefixLetter(rest[1])) return ParseHexadecimal(rest.substr(2));
      return ParseDecimal(rest, false);
    default:
      return ParseDecimal(rest, false);
  }
}

}  // namespace

std::int32_t TextToInteger(std::string_view text) {
  if (const auto value = Parse(text)) return *value;
  // The text goes into the message as data, never as a format.
  std::string message;
  message.reserve(text.size() + 32);
  message += '\'';
  message += text;
  message += "' is not a valid integer value";
  throw EConvertError(std::move(message));
}
