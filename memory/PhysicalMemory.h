// The machine's physical memory figures as the status display takes them: byte counts, 64-bit.
#pragma once

#include <cstdint>

struct PhysicalMemory {
  std::uint64_t totalBytes = 0;
  std::uint64_t availableBytes = 0;
};
