// Byte counts as the kernel's and the program's figures hold them: the megabyte and saturating
// arithmetic.
#pragma once

#include <cstdint>
#include <limits>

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
