// Touching a block's pages in a forked child that the OOM killer takes first, and that stops
// while the rest of the block would still fit.
#include "os/linux/ChildTouch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <new>

#include "os/linux/SystemdScope.h"

namespace {

// What the child reports through its pipe before it ends. No report means it was killed.
enum ChildOutcome : unsigned char {
  kTouched = 0,      // every page written
  kHeadroomLow = 1,  // stopped: the rest of the block no longer fitted
  kNoOomShield = 2,  // could not make itself the OOM killer's first choice, so never started
  kParentGone = 3,   // the program ended meanwhile, or could not give it a scope of its own
  kNoScopeFigures = 4,  // in its own scope, could not open the scope's use
};

// Where the child runs: in its own scope, it waits until it is there (a byte on goFd) and then
// adds the scope's use to the figures of the program's unit.
struct ChildPlace {
  int goFd = -1;  // -1: it stays in the program's group
  const char* memoryCurrentPath = nullptr;
  const char* swapCurrentPath = nullptr;
  std::size_t levels = 0;
};

[[noreturn]] void Finish(int reportFd, ChildOutcome outcome) noexcept {
  const unsigned char byte = outcome;
  (void)!::write(reportFd, &byte, 1);
  ::_exit(outcome);
}

// Runs in the forked child of a possibly multi-threaded program: async-signal-safe calls only
// (no allocation, no locks, no stdio), and _exit at the end.
[[noreturn]] void TouchAsChild(const Block& block, const HeadroomProbe& probe, TouchOptions options,
                               pid_t parent, int reportFd, const ChildPlace& place) noexcept {
  // Die with the program rather than go on pushing memory out for nobody.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) Finish(reportFd, kParentGone);

  // 1000: the OOM killer takes this process before any other that has not asked for it, so if
  // other programs grow faster than the headroom readings foresee, the kernel kills the release.
  // Its pages were written only here (private, copy-on-write), so they all go back with it.
  const int adjust = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
  if (adjust < 0) Finish(reportFd, kNoOomShield);
  const bool adjusted = ::write(adjust, "1000", 4) == 4;
  ::close(adjust);
  if (!adjusted) Finish(reportFd, kNoOomShield);

  MovedUsage moved;
  if (place.goFd >= 0) {
    unsigned char go = 0;
    ssize_t got;
    do {
      got = ::read(place.goFd, &go, 1);
    } while (got < 0 && errno == EINTR);
    if (got != 1) Finish(reportFd, kParentGone);
    moved.memoryFd = ::open(place.memoryCurrentPath, O_RDONLY | O_CLOEXEC);
    if (moved.memoryFd < 0) Finish(reportFd, kNoScopeFigures);
    moved.swapFd = ::open(place.swapCurrentPath, O_RDONLY | O_CLOEXEC);  // -1: no swap account
    moved.levels = place.levels;
  }

  // Both hints only change how the kernel backs the pages, never what is stored: each page still
  // gets its own store below, lowest offset first.
  // Huge pages only where the block takes at most half of the room: when the OOM killer kills a
  // process, the kernel counts it as gone (MMF_OOM_SKIP) while the huge pages it unmapped still
  // wait in one batch to be freed, so a program that goes on asking for memory meanwhile gets a
  // second process killed. 4 KiB pages are freed batch by batch as they are unmapped.
  // Elsewhere the child says no to huge pages outright: with transparent_hugepage "always" (the
  // default of Debian's kernel) the kernel would give them unasked. Where the kernel has no huge
  // pages at all, the advice fails with EINVAL and is not needed.
  const std::uint64_t headroom = probe.HeadroomBytes(moved);
  if (headroom < block.bytes) Finish(reportFd, kHeadroomLow);
  const bool hugePages = options.hugePages && headroom / 2 >= block.bytes;
  ::madvise(block.data, block.bytes, hugePages ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
  bool populate = options.populate;
  for (std::uint64_t from = 0; from < block.bytes;) {
    // Only go on while the whole rest of the block still fits beside the reserves.
    if (from != 0 && probe.HeadroomBytes(moved) < block.bytes - from) {
      Finish(reportFd, kHeadroomLow);
    }
    const std::uint64_t to = std::min(block.bytes, from + kTouchChunkBytes);
    if (populate &&
        ::madvise(block.data + from, static_cast<std::size_t>(to - from), MADV_POPULATE_WRITE) !=
            0 &&
        errno == EINVAL) {
      populate = false;  // a kernel before 5.14: the stores fault the pages in one by one
    }
    TouchPages(block.data, from, to);
    from = to;
  }
  Finish(reportFd, kTouched);
}

}  // namespace

void TouchInChildProcess(const Block& block, const HeadroomProbe& probe, TouchOptions options) {
  if (block.bytes == 0) return;
  // Under systemd, a kill in the program's unit can make systemd stop the unit, the program with
  // everything else in it: there the child is killed in a scope of its own (or nowhere: refused).
  ReleaseScope scope(probe);
  // The child's report; its end of file alone tells that the child was killed, whatever the
  // program does with SIGCHLD.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::bad_alloc();
  int go[2] = {-1, -1};
  // A socket rather than a pipe: sending into it once the child is gone fails (MSG_NOSIGNAL)
  // instead of raising SIGPIPE in the program.
  if (scope.needed() && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, go) != 0) {
    ::close(report[0]);
    ::close(report[1]);
    throw std::bad_alloc();
  }
  const ChildPlace place{go[0], scope.memoryCurrentPath().c_str(), scope.swapCurrentPath().c_str(),
                         scope.levels()};
  const pid_t parent = ::getpid();
  // The block is a private mapping that the parent has not written: the child's stores give the
  // child pages of its own, which go back to the system when it ends or is killed.
  const pid_t child = ::fork();
  if (child < 0) {
    for (const int fd : {report[0], report[1], go[0], go[1]}) {
      if (fd >= 0) ::close(fd);
    }
    throw std::bad_alloc();  // EAGAIN or ENOMEM: no process to be had
  }
  if (child == 0) {
    ::close(report[0]);
    if (go[1] >= 0) ::close(go[1]);
    TouchAsChild(block, probe, options, parent, report[1], place);
  }
  ::close(report[1]);
  if (scope.needed()) {
    ::close(go[0]);
    // The go byte; without it (the end of file) the child ends without touching anything.
    const unsigned char byte = 1;
    const bool adopted = scope.Adopt(child) && ::send(go[1], &byte, 1, MSG_NOSIGNAL) == 1;
    ::close(go[1]);
    if (!adopted) {
      int status = 0;
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      ::close(report[0]);
      throw std::bad_alloc();
    }
  }
  unsigned char outcome = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &outcome, 1);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  // Reap it (no zombie). ECHILD: SIGCHLD is ignored and the kernel reaped it already.
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (got != 1 || outcome != kTouched) throw std::bad_alloc();
}
