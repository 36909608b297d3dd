// Byte counts as the kernel's and the program's figures hold them: the megabyte, saturating
// arithmetic, and the decimal numbers of the kernel's text files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

inline constexpr std::uint64_t kBytesPerMegabyte = 1048576;
// What a count beyond 64 bits reads as, and what a sum that would pass it gives.
inline constexpr std::uint64_t kSaturatedBytes = std::numeric_limits<std::uint64_t>::max();

constexpr std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) noexcept {
  return b > kSaturatedBytes - a ? kSaturatedBytes : a + b;
}
constexpr std::uint64_t SaturatingSubtract(std::uint64_t a, std::uint64_t b) noexcept {
  return a > b ? a - b : 0;
}
constexpr std::uint64_t SaturatingMultiply(std::uint64_t a, std::uint64_t b) noexcept {
  return a != 0 && b > kSaturatedBytes / a ? kSaturatedBytes : a * b;
}

// Reads the decimal digits at the start of text into value (a value beyond 64 bits reads as
// kSaturatedBytes) and returns how many characters they took: 0, and value untouched, when text
// does not start with a digit. Allocates nothing and throws nothing, so a forked child may call it.
std::size_t ParseLeadingDecimal(std::string_view text, std::uint64_t& value) noexcept;
