// Parser of the Linux /proc/meminfo text: a line per figure, "Name:   value kB".
#include "os/linux/Meminfo.h"

#include "os/linux/KernelFiles.h"

namespace {

// A field that was found with a well-formed value.
struct Field {
  bool found = false;
  std::uint64_t bytes = 0;
};

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }

// Reads "   12345 kB" (the rest of a line after the colon) as bytes; false when it is not
// of that form. Values beyond 64 bits saturate.
bool ParseKilobytes(std::string_view value, std::uint64_t& bytes) noexcept {
  std::size_t i = 0;
  while (i < value.size() && IsBlank(value[i])) ++i;
  std::uint64_t kilobytes = 0;
  const std::size_t digits = ParseLeadingDecimal(value.substr(i), kilobytes);
  if (digits == 0) return false;
  i += digits;
  while (i < value.size() && IsBlank(value[i])) ++i;
  if (value.substr(i, 2) != "kB") return false;
  for (i += 2; i < value.size(); ++i) {
    if (!IsBlank(value[i]) && value[i] != '\r') return false;
  }
  bytes = SaturatingMultiply(kilobytes, 1024);
  return true;
}

}  // namespace

MeminfoFigures ParseMeminfo(std::string_view text) noexcept {
  Field total, available, swapFree, swapTotal, free, buffers, cached;
  struct Wanted {
    std::string_view name;
    Field* field;
  };
  const Wanted wanted[] = {{"MemTotal", &total},    {"MemAvailable", &available},
                           {"SwapFree", &swapFree}, {"SwapTotal", &swapTotal},
                           {"MemFree", &free},      {"Buffers", &buffers},
                           {"Cached", &cached}};

  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    for (const Wanted& w : wanted) {
      if (name != w.name || w.field->found) continue;  // the first of a repeated name counts
      w.field->found = ParseKilobytes(line.substr(colon + 1), w.field->bytes);
    }
  }

  MeminfoFigures figures;
  figures.totalBytes = total.bytes;
  figures.swapFreeBytes = swapFree.bytes;
  figures.swapTotalBytes = swapTotal.bytes;
  if (available.found) {
    figures.availableBytes = available.bytes;
  } else {
    // Kernels before 3.14 do not report MemAvailable; free memory plus the buffers and the page
    // cache is the estimate that was used before it existed.
    figures.availableBytes = SaturatingAdd(SaturatingAdd(free.bytes, buffers.bytes), cached.bytes);
  }
  return figures;
}
