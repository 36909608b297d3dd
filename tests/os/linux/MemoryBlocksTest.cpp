// The real block source on Linux: the pages are really written, really given back, and what
// the machine cannot back is refused before anything is claimed.
#include "os/MemoryBlocks.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "memory/ReleaseMemory.h"
#include "os/linux/ChildTouch.h"
#include "os/linux/Headroom.h"
#include "tests/support/CaptionRecorder.h"
#include "tests/support/linux/MustRun.h"
#include "tests/support/linux/Processes.h"

namespace {

constexpr std::uint64_t kMiB = 1048576;
constexpr char kTitle[] = "Form1";

std::uint64_t RssBytes() { return StatusKilobytes("VmRSS") * 1024; }
std::uint64_t VmSizeBytes() { return StatusKilobytes("VmSize") * 1024; }

// A probe over a meminfo file of our own choosing, and no cgroup.
class FakeMeminfo {
 public:
  FakeMeminfo(std::uint64_t availableBytes) {
    char name[] = "/tmp/memrelease-meminfo-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0) ::close(fd);
    path_ = name;
    WriteFile(path_, "MemTotal: 25165824 kB\nMemAvailable: " +
                         std::to_string(availableBytes / 1024) + " kB\nSwapFree: 0 kB\n");
  }
  ~FakeMeminfo() { std::filesystem::remove(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(SystemBlockSource, ChildPeakRssGrowsByTheAmount) {
  // In a fresh process, so that the peak of earlier children does not hide this one's.
  const int code = RunInChildProcess([] {
    const std::uint64_t anonymousBefore = StatusKilobytes("RssAnon") * 1024;
    CaptionRecorder caption{kTitle};
    ReleaseMemory(64, SystemBlockSource(), caption);
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const std::uint64_t childPeak = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
    // The child starts with the parent's anonymous pages mapped, then writes the block's.
    std::fprintf(stderr, "parent anonymous %llu MiB, child peak %llu MiB\n",
                 static_cast<unsigned long long>(anonymousBefore / kMiB),
                 static_cast<unsigned long long>(childPeak / kMiB));
    return childPeak + kMiB >= anonymousBefore + 64 * kMiB ? 0 : 1;
  });
  EXPECT_EQ(code, 0) << "the stores did not reach every page";
}

TEST(SystemBlockSource, GivesEverythingBackAfterEachRelease) {
  CaptionRecorder caption{kTitle};
  ReleaseMemory(1, SystemBlockSource(), caption);  // first use: lazy set-up of the libraries
  const std::uint64_t rss = RssBytes();
  const std::uint64_t size = VmSizeBytes();
  for (std::int32_t megabytes : {16, 8}) {
    ReleaseMemory(megabytes, SystemBlockSource(), caption);
    EXPECT_EQ(caption.Caption(), kReleasedCaption);
    EXPECT_LT(RssBytes(), rss + 2 * kMiB) << megabytes << " MiB";
    EXPECT_LT(VmSizeBytes(), size + 2 * kMiB) << megabytes << " MiB";
  }
  // Free unmaps the block itself: its range is no longer part of the process.
  const Block block = SystemBlockSource().Claim(8 * kMiB);
  SystemBlockSource().Touch(block);
  SystemBlockSource().Free(block);
  EXPECT_NE(::msync(block.data, block.bytes, MS_ASYNC), 0);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_FALSE(HasChildProcess());
}

TEST(SystemBlockSource, AmountZeroClaimsAnEmptyBlockAndReportsBothCaptions) {
  CaptionRecorder caption{kTitle};
  ReleaseMemory(0, SystemBlockSource(), caption);
  EXPECT_EQ(caption.captions,
            (std::vector<std::string>{kTitle, kReleasingCaption, kReleasedCaption}));
  const Block block = SystemBlockSource().Claim(0);
  EXPECT_EQ(block.bytes, 0u);
  SystemBlockSource().Touch(block);
  SystemBlockSource().Free(block);
}

TEST(SystemBlockSource, RefusesMoreThanTheHeadroomWithoutClaiming) {
  CaptionRecorder caption{kTitle};
  ReleaseMemory(0, SystemBlockSource(), caption);
  caption.captions = {kTitle};
  const std::uint64_t room =
      (KeyedValue("/proc/meminfo", "MemAvailable:") + KeyedValue("/proc/meminfo", "SwapFree:")) *
      1024;
  // Beyond all the machine has; and within it but inside the reserve.
  const std::uint64_t requests[] = {room + 64 * kMiB, room - 16 * kMiB};
  for (std::uint64_t bytes : requests) {
    const std::uint64_t size = VmSizeBytes();
    EXPECT_THROW(
        ReleaseMemory(static_cast<std::int32_t>(bytes / kMiB), SystemBlockSource(), caption),
        std::bad_alloc)
        << bytes / kMiB << " MiB";
    EXPECT_EQ(caption.captions, std::vector<std::string>{kTitle});
    EXPECT_LT(VmSizeBytes(), size + 64 * kMiB);
  }
  EXPECT_FALSE(HasChildProcess());
}

TEST(SystemBlockSource, FailedMapIsBadAllocUnderAnAddressSpaceLimit) {
  if (UnderAddressSanitizer()) {
    GTEST_SKIP() << "the address sanitizer reserves terabytes of address space, so an "
                    "address-space limit cannot be set under it";
  }
  const int code = RunInChildProcess([] {
    const rlim_t limit = VmSizeBytes() + 64 * kMiB;
    const rlimit address{limit, limit};
    if (::setrlimit(RLIMIT_AS, &address) != 0) return 3;
    // User-mode qemu takes the limit without passing it on (it would bind qemu's own memory).
    rlimit inForce{};
    if (::getrlimit(RLIMIT_AS, &inForce) != 0 || inForce.rlim_cur != limit) return 4;
    CaptionRecorder caption{kTitle};
    try {
      ReleaseMemory(256, SystemBlockSource(), caption);
    } catch (const std::bad_alloc&) {
      return caption.captions == std::vector<std::string>{kTitle} ? 0 : 2;
    }
    return 1;
  });
  if (code == 4) {
    GTEST_SKIP() << "an address-space limit is not enforced here (under user-mode emulation)";
  }
  EXPECT_EQ(code, 0) << "1: claimed beyond the limit, 2: caption changed, 3: no limit";
}

TEST(TouchInChildProcess, StopsWhenTheHeadroomRunsLow) {
  // The figures say there is room for 16 MiB beyond the reserve: a 64 MiB block must not start.
  const FakeMeminfo meminfo(ReserveBytes(24ull << 30) + 16 * kMiB);
  const HeadroomProbe probe(meminfo.path(), {});
  for (const TouchOptions options : {TouchOptions{true, true}, TouchOptions{false, false}}) {
    const Block block = SystemBlockSource().Claim(64 * kMiB);
    EXPECT_THROW(TouchInChildProcess(block, probe, options), std::bad_alloc);
    SystemBlockSource().Free(block);
    const Block small = SystemBlockSource().Claim(8 * kMiB);
    EXPECT_NO_THROW(TouchInChildProcess(small, probe, options));
    SystemBlockSource().Free(small);
  }
  EXPECT_FALSE(HasChildProcess());
}

TEST(TouchInChildProcess, ReportsTheChildsDeathWhateverSigchldDoes) {
  // A program that ignores SIGCHLD has its children reaped by the kernel; the outcome must still
  // be known, and a good one still reported as such.
  const int code = RunInChildProcess([] {
    ::signal(SIGCHLD, SIG_IGN);
    CaptionRecorder caption{kTitle};
    ReleaseMemory(4, SystemBlockSource(), caption);
    return caption.Caption() == kReleasedCaption ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
}

// The VmFlags and AnonHugePages of the mapping at address in /proc/PID/smaps ("" and 0 when it
// is not there).
struct MappingFlags {
  std::string flags;
  std::uint64_t hugeKilobytes = 0;
};
MappingFlags FlagsOfMapping(pid_t pid, const void* address) {
  char start[32];
  std::snprintf(start, sizeof start, "%lx-", reinterpret_cast<unsigned long>(address));
  MappingFlags found;
  bool inside = false;
  std::istringstream smaps(ReadFile("/proc/" + std::to_string(pid) + "/smaps"));
  for (std::string line; std::getline(smaps, line);) {
    if (line.find(' ') != std::string::npos && line.find('-') < line.find(' ') &&
        line.find(':') > line.find(' ')) {
      inside = line.rfind(start, 0) == 0;  // the header line of a mapping
    } else if (inside && line.rfind("AnonHugePages:", 0) == 0) {
      found.hugeKilobytes = std::stoull(line.substr(14));
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      found.flags = line.substr(8) + " ";
    }
  }
  return found;
}

struct HugePageCase {
  const char* name;
  std::uint64_t roomBytes;
  const char* flag;  // the advice the child's mapping must carry
};

// Huge pages where the block takes at most half the room; elsewhere the child refuses them, so
// that transparent_hugepage "always" cannot give them unasked.
const HugePageCase kHugePageCases[] = {
    {"at most half the room: huge pages asked for", 1024 * kMiB, " hg "},
    {"more than half the room: huge pages refused", 300 * kMiB, " nh "},
};

class ChildHugePages : public testing::TestWithParam<HugePageCase> {};

TEST_P(ChildHugePages, FollowTheShareOfTheRoom) {
#ifdef MEMRELEASE_TESTS_UNDER_EMULATOR
  // User-mode qemu keeps the advice to itself: the kernel's mapping of the emulated child (at
  // another address) never carries it.
  GTEST_SKIP() << "under user-mode emulation madvise does not reach the kernel's mappings";
#endif
  const HugePageCase& c = GetParam();
  const FakeMeminfo meminfo(ReserveBytes(24ull << 30) + c.roomBytes);
  const HeadroomProbe probe(meminfo.path(), {});
  constexpr std::uint64_t kBlockBytes = 256 * kMiB;
  // Mapped here, so the child's mapping is at the same address; written only by the child.
  void* data = ::mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                      -1, 0);
  ASSERT_NE(data, MAP_FAILED);
  const Block block{static_cast<std::byte*>(data), kBlockBytes};
  MappingFlags seen;
  // The child's mapping is read while the child runs: stopping it for each reading can starve
  // it on a busy machine (it is stopped again before it is ever scheduled). It may end before
  // its advice is seen; then the case is tried again.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int attempt = 0; attempt < 5 && seen.flags.empty(); ++attempt) {
    const pid_t worker = StartChildProcess([&] {
      TouchInChildProcess(block, probe);
      return 0;
    });
    while (seen.flags.empty() && std::chrono::steady_clock::now() < deadline) {
      const pid_t child = FirstChildOf(worker);
      if (child == 0) {
        if (::waitpid(worker, nullptr, WNOHANG) == worker) break;
        continue;
      }
      const MappingFlags now = FlagsOfMapping(child, data);
      // The advice is given before the first store; a mapping without it is not yet advised.
      if (now.flags.find(" hg ") != std::string::npos ||
          now.flags.find(" nh ") != std::string::npos) {
        seen = now;
      }
    }
    WaitForChildProcess(worker);
  }
  ::munmap(data, kBlockBytes);
  ASSERT_FALSE(seen.flags.empty())
      << "no advice on the child's mapping while it ran (or it ended before it was seen)";
  EXPECT_NE(seen.flags.find(c.flag), std::string::npos) << c.name << ": VmFlags" << seen.flags;
  if (std::string(c.flag) == " nh ") {
    EXPECT_EQ(seen.hugeKilobytes, 0u) << c.name;
  }
}

void PrintTo(const HugePageCase& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, ChildHugePages, testing::ValuesIn(kHugePageCases));

TEST(SystemBlockSource, ForkFailureIsBadAlloc) {
  TestCgroup pids("pids");
  if (!pids.valid()) {
    SKIP_OR_FAIL_IN_CI("cannot limit the number of processes: " << pids.why());
  }
  ASSERT_TRUE(pids.SetLimit("1"));
  const int code = RunInChildProcess([&pids] {
    if (!pids.Enter()) return 3;
    CaptionRecorder caption{kTitle};
    try {
      ReleaseMemory(4, SystemBlockSource(), caption);
    } catch (const std::bad_alloc&) {
      return caption.Caption() == kTitle ? 0 : 2;
    }
    return 1;
  });
  EXPECT_EQ(code, 0) << "1: released without a process, 2: caption not restored, 3: no cgroup";
}

}  // namespace
