// Test fixture: another program that holds touched memory until told to stop, so a fault test can
// see whether a release took that memory away from it (by getting it killed).
//
//   memrelease_bystander MIB [PAGES_PER_MS]
//
// Claims MIB mebibytes of private anonymous memory, writes into every page (so the kernel backs
// them with RAM), prints "ready <pid>" and waits for SIGTERM or SIGINT, then exits 0. PAGES_PER_MS
// paces the writes (0, the default: as fast as it can). Exit codes: 0 stopped by signal, 2 usage,
// 3 the memory could not be mapped. The OOM killer ends it with SIGKILL, which its parent sees.
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr std::size_t kPageBytes = 4096;

bool ParseCount(const char* text, unsigned long& value) {
  char* end = nullptr;
  value = std::strtoul(text, &end, 10);
  return end != text && *end == '\0';
}

void PauseOneMillisecond() {
  timespec delay{0, 1000000};
  nanosleep(&delay, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long mebibytes = 0;
  unsigned long pagesPerMillisecond = 0;
  if (argc < 2 || argc > 3 || !ParseCount(argv[1], mebibytes) ||
      (argc == 3 && !ParseCount(argv[2], pagesPerMillisecond))) {
    std::fprintf(stderr, "usage: %s MIB [PAGES_PER_MS]\n", argv[0]);
    return 2;
  }

  // Block the stop signals first so that one arriving while the pages are written is not lost.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);

  const std::size_t bytes = static_cast<std::size_t>(mebibytes) << 20;
  void* mapped = nullptr;
  if (bytes > 0) {
    mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
      std::perror("mmap");
      return 3;
    }
  }
  // volatile: the memory is never read, so plain stores could be dropped.
  volatile unsigned char* const data = static_cast<unsigned char*>(mapped);
  unsigned long pagesSincePause = 0;
  for (std::size_t offset = 0; offset < bytes; offset += kPageBytes) {
    data[offset] = 1;
    if (pagesPerMillisecond != 0 && ++pagesSincePause == pagesPerMillisecond) {
      pagesSincePause = 0;
      PauseOneMillisecond();
    }
  }

  std::printf("ready %ld\n", static_cast<long>(getpid()));
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stopSignals, &signal);
  return 0;
}
