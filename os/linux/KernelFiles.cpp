// The decimal numbers of the kernel's text files, saturating at 64 bits.
#include "os/linux/KernelFiles.h"

std::size_t ParseLeadingDecimal(std::string_view text, std::uint64_t& value) noexcept {
  std::uint64_t result = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    result = result > (kSaturatedBytes - digit) / 10 ? kSaturatedBytes : result * 10 + digit;
  }
  if (i != 0) value = result;
  return i;
}
