// Parser of the Linux /proc/meminfo text.
#pragma once

#include <cstdint>
#include <string_view>

struct MeminfoFigures {
  std::uint64_t totalBytes = 0;      // MemTotal
  std::uint64_t availableBytes = 0;  // MemAvailable, or an estimate where the kernel lacks it
  std::uint64_t swapFreeBytes = 0;   // SwapFree
  std::uint64_t swapTotalBytes = 0;  // SwapTotal
};

// Reads the figures from the text of /proc/meminfo. Allocates nothing, throws nothing and takes
// no lock, so a forked child may call it. Missing fields read as 0.
MeminfoFigures ParseMeminfo(std::string_view text) noexcept;
