// The machine's physical memory figures on Linux, from /proc/meminfo.
#include "os/PhysicalMemory.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/Exception.h"
#include "os/linux/Meminfo.h"
#include "os/linux/KernelFiles.h"

namespace {

// Kept open for the life of the process: the query runs every 500 ms, and a pread from offset 0
// makes the kernel write the current figures again. The program's one thread is the only reader.
int MeminfoDescriptor() {
  static int fd = -1;
  if (fd < 0) fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);  // tried again next time
  return fd;
}

}  // namespace

PhysicalMemory QueryPhysicalMemory() {
  // On the stack: the call allocates nothing. /proc/meminfo is about 1.5 KB.
  char buffer[8192];
  const int fd = MeminfoDescriptor();
  const std::ptrdiff_t length = fd >= 0 ? ReadWholeFile(fd, buffer, sizeof buffer) : -1;
  if (length <= 0) {
    const int error = length < 0 ? errno : EIO;
    throw Exception("Cannot read /proc/meminfo: " + std::string(std::strerror(error)));
  }
  const MeminfoFigures figures =
      ParseMeminfo(std::string_view(buffer, static_cast<std::size_t>(length)));
  return PhysicalMemory{figures.totalBytes, figures.availableBytes};
}
