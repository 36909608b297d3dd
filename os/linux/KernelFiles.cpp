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
