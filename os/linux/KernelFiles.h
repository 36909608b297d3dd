// Reading the kernel's small text files (/proc, /sys/fs/cgroup) without allocating. Their numbers
// and the saturating arithmetic on them are memory/ByteCounts.h's.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "memory/ByteCounts.h"

// Reads the whole of a small kernel file from offset 0 into buffer (pread, so the file stays open
// and a second reading sees fresh figures). Returns the number of bytes read, or -1.
// Async-signal-safe: a forked child may call it.
// Inline, and declared to write at most capacity bytes of buffer: where it is inlined beside the
// caller's array, _FORTIFY_SOURCE checks every pread against the array's own size, not only
// against capacity; the compiler also warns where a caller passes a smaller array.
[[gnu::access(write_only, 2, 3)]] inline std::ptrdiff_t ReadWholeFile(int fd, char* buffer,
                                                                     std::size_t capacity) noexcept {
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
