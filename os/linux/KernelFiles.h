// Reading the kernel's small text files (/proc, /sys/fs/cgroup) and their decimal numbers, without
// allocating. The saturating arithmetic on the numbers is memory/ByteCounts.h's.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "memory/ByteCounts.h"

// Reads the decimal digits at the start of text into value (a value beyond 64 bits reads as
// kSaturatedBytes) and returns how many characters they took: 0, and value untouched, when text
// does not start with a digit. Allocates nothing and throws nothing, so a forked child may call it.
std::size_t ParseLeadingDecimal(std::string_view text, std::uint64_t& value) noexcept;

// Reads the whole of a small kernel file from offset 0 into buffer (pread, so the file stays open
// and a second reading sees fresh figures). Returns the number of bytes read, or -1.
// Async-signal-safe: a forked child may call it.
// Inline, and declared to write at most capacity bytes of buffer: where it is inlined beside the
// caller's array, _FORTIFY_SOURCE checks every pread against the array's own size, not only
// against capacity; the compiler also warns where a caller passes a smaller array.
[[gnu::access(write_only, 2, 3)]] inline std::ptrdiff_t ReadWholeFile(
    int fd, char* buffer, std::size_t capacity) noexcept {
  std::size_t length = 0;
  while (length < capacity) {
    const ssize_t got = ::pread(fd, buffer + length, capacity - length, static_cast<off_t>(length));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }
  return static_cast<std::ptrdiff_t>(length);
}
