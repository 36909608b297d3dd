// Reading the kernel's small text files: pread from offset 0, retried on interruption.
#include "os/linux/KernelFiles.h"

#include <unistd.h>

#include <cerrno>

std::ptrdiff_t ReadWholeFile(int fd, char* buffer, std::size_t capacity) noexcept {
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

bool ParseLeadingDecimal(std::string_view text, std::uint64_t& value) noexcept {
  std::uint64_t result = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    result = result > (kSaturatedBytes - digit) / 10 ? kSaturatedBytes : result * 10 + digit;
  }
  if (i == 0) return false;
  value = result;
  return true;
}
