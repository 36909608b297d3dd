// Reading the kernel's small text files (/proc, /sys/fs/cgroup) without allocating. Their numbers
// and the saturating arithmetic on them are memory/ByteCounts.h's.
#pragma once

#include <cstddef>

#include "memory/ByteCounts.h"

// Reads the whole of a small kernel file from offset 0 into buffer (pread, so the file stays open
// and a second reading sees fresh figures). Returns the number of bytes read, or -1.
// Async-signal-safe: a forked child may call it.
std::ptrdiff_t ReadWholeFile(int fd, char* buffer, std::size_t capacity) noexcept;
