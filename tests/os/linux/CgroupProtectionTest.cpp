// Under a memory cgroup's limit, a release fails rather than get another process killed: it is
// refused up front, its child stops when the limit comes near, and if the kernel must kill after
// all, it kills the release's child and no one else. Where the group may swap, swap does not widen
// its limit for a release, and what goes over the limit is swapped out: no one is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "memory/ReleaseMemory.h"
#include "os/MemoryBlocks.h"
#include "os/linux/ChildTouch.h"
#include "os/linux/Headroom.h"
#include "os/linux/ReleaseUnit.h"
#include "os/linux/SystemdScope.h"
#include "tests/support/CaptionRecorder.h"
#include "tests/support/linux/MustRun.h"
#include "tests/support/linux/Processes.h"

namespace {

constexpr std::uint64_t kMiB = 1048576;

// Worker outcomes, as exit codes.
enum Outcome : int { kFailedAsExpected = 0, kSucceeded = 1, kCannotEnter = 3, kCannotMap = 4 };

// A block mapped without asking for headroom, as though the figures had promised room.
Block MapBlock(std::uint64_t bytes) {
  void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return data == MAP_FAILED ? Block{} : Block{static_cast<std::byte*>(data), bytes};
}

// Stops pid and waits until it is stopped ("T" in /proc/PID/stat): false if it ended first.
bool Stop(pid_t pid) {
  if (::kill(pid, SIGSTOP) != 0) return false;
  const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
  for (;;) {
    const std::string state = ReadFile(stat);
    if (state.empty() || state.find(") Z ") != std::string::npos) return false;
    if (state.find(") T ") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The cases that make the kernel kill in their group run only where that kill stops nothing:
// under systemd, a unit with OOMPolicy=stop (the default where it is not delegated) would be
// stopped with the test program in it, and every case after it. "" where they can run.
std::string WhyAKillWouldStopTheTests() {
  const ReleaseUnitFacts facts = AskSystemdForReleaseUnit();
  if (PlaceReleaseChild(facts) == ReleaseChildPlace::kInPlace) return "";
  return "a kill here would make systemd stop " + facts.unit + " (OOMPolicy '" + facts.oomPolicy +
         "'): run the tests in a unit or scope with Delegate=yes or OOMPolicy=continue";
}

// The free swap that the cases of a group that may swap need: about what goes over its limit.
constexpr std::uint64_t kSwapNeeded = 256 * kMiB;

// A group of cases in a memory group of its own: without swap, so that at the limit the kernel
// must reclaim or kill, or (WithSwap) with as much swap as the machine has.
class CgroupProtection : public testing::Test {
 protected:
  explicit CgroupProtection(Swap swap = Swap::kForbidden) : cgroup_("memory", swap) {}
  void SetUp() override {
    if (!cgroup_.valid()) {
      SKIP_OR_FAIL_IN_CI("cannot make a memory cgroup here: " << cgroup_.why());
    }
  }
  TestCgroup cgroup_;
};

class CgroupProtectionWithSwap : public CgroupProtection {
 protected:
  CgroupProtectionWithSwap() : CgroupProtection(Swap::kAllowed) {}
  void SetUp() override {
    CgroupProtection::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (SwapFreeBytes() >= kSwapNeeded) return;
    // A machine without swap cannot run these; the stage that boots one with swap sets
    // MEMRELEASE_TESTS_NEED_SWAP=1 so that they cannot skip there.
    const std::string why = "the machine has " + std::to_string(SwapFreeBytes() >> 20) +
                            " MiB of free swap, these cases need " +
                            std::to_string(kSwapNeeded >> 20);
    const char* need = std::getenv("MEMRELEASE_TESTS_NEED_SWAP");
    if (need != nullptr && std::string(need) == "1") GTEST_FAIL() << why;
    GTEST_SKIP() << why;
  }
};

// 96 MiB held beside the release in a 256 MiB group: about 160 MiB remain below the limit, less
// the reserve of 68 MiB. A release of 128 MiB is refused up front, one of 24 MiB is done.
void ExpectRefusedUpFront(TestCgroup& cgroup) {
  ASSERT_TRUE(cgroup.SetLimit(std::to_string(256 * kMiB)));
  Bystander bystander(cgroup, 96);
  ASSERT_TRUE(bystander.ready());
  const int code = RunInChildProcess([&cgroup]() -> int {
    if (!cgroup.Enter()) return kCannotEnter;
    CaptionRecorder caption;
    try {
      ReleaseMemory(128, SystemBlockSource(), caption);
      return kSucceeded;
    } catch (const std::bad_alloc&) {
    }
    ReleaseMemory(24, SystemBlockSource(), caption);  // what fits is still released
    return caption.Caption() == kReleasedCaption ? kFailedAsExpected : 2;
  });
  EXPECT_EQ(code, kFailedAsExpected);
  EXPECT_TRUE(bystander.Alive());
  EXPECT_EQ(cgroup.OomKills(), 0u);
}

// A block mapped as though the figures had promised room, larger than what remains below the
// group's limit: the child reads the real figures and stops before writing it.
void ExpectChildStops(TestCgroup& cgroup) {
  ASSERT_TRUE(cgroup.SetLimit(std::to_string(256 * kMiB)));
  Bystander bystander(cgroup, 96);
  ASSERT_TRUE(bystander.ready());
  const int code = RunInChildProcess([&cgroup]() -> int {
    if (!cgroup.Enter()) return kCannotEnter;
    const Block block = MapBlock(192 * kMiB);
    if (block.data == nullptr) return kCannotMap;
    const HeadroomProbe probe;  // this process's own figures and cgroups
    try {
      TouchInChildProcess(block, probe);
      return kSucceeded;
    } catch (const std::bad_alloc&) {
      return kFailedAsExpected;
    }
  });
  EXPECT_EQ(code, kFailedAsExpected);
  EXPECT_TRUE(bystander.Alive());
  EXPECT_EQ(cgroup.OomKills(), 0u) << "the child should have stopped before the kernel had to";
}

// A child that touches 160 MiB in a 128 MiB group beside a bystander of 80 MiB, with figures that
// promise plenty: it goes on until the kernel steps in. Returns the worker's outcome.
int TouchBlindlyOverTheLimit(const TestCgroup& cgroup) {
  return RunInChildProcess([&cgroup]() -> int {
    if (!cgroup.Enter()) return kCannotEnter;
    const Block block = MapBlock(160 * kMiB);
    if (block.data == nullptr) return kCannotMap;
    char name[] = "/tmp/memrelease-meminfo-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return kCannotMap;
    ::close(fd);
    WriteFile(name, "MemTotal: 25165824 kB\nMemAvailable: 20971520 kB\nSwapFree: 0 kB\n");
    const HeadroomProbe blind(name, {});
    ::unlink(name);
    try {
      TouchInChildProcess(block, blind);
      return kSucceeded;
    } catch (const std::bad_alloc&) {
      return kFailedAsExpected;
    }
  });
}

TEST_F(CgroupProtection, RefusesUpFrontWhatTheLimitCannotHold) { ExpectRefusedUpFront(cgroup_); }

TEST_F(CgroupProtection, ChildStopsWhenTheRestNoLongerFits) { ExpectChildStops(cgroup_); }

TEST_F(CgroupProtection, KernelKillTakesTheReleaseAndNoOneElse) {
  if (const std::string why = WhyAKillWouldStopTheTests(); !why.empty()) {
    SKIP_OR_FAIL_IN_CI(why);
  }
  // The bystander holds more than the release's child will when the limit is hit, so the
  // kernel would pick the bystander were the child not marked as the first to go.
  ASSERT_TRUE(cgroup_.SetLimit(std::to_string(128 * kMiB)));
  Bystander bystander(cgroup_, 80);
  ASSERT_TRUE(bystander.ready());
  EXPECT_EQ(TouchBlindlyOverTheLimit(cgroup_), kFailedAsExpected)
      << "the releasing process itself must survive";
  EXPECT_TRUE(bystander.Alive());
  EXPECT_GE(cgroup_.OomKills(), 1u);
}

// Swap does not widen a group's limit for a release: its room is the limit less what the group
// uses, as without swap (a group above may allow no swap at all).
TEST_F(CgroupProtectionWithSwap, RefusesUpFrontWhatTheLimitCannotHold) {
  ExpectRefusedUpFront(cgroup_);
}

TEST_F(CgroupProtectionWithSwap, ChildStopsWhenTheRestNoLongerFits) { ExpectChildStops(cgroup_); }

TEST_F(CgroupProtectionWithSwap, OverTheLimitTheKernelSwapsAndKillsNoOne) {
  // Where the group may swap, the kernel makes room at the limit by swapping pages out (the
  // child's or the bystander's) instead of killing: the release is done and everyone lives.
  ASSERT_TRUE(cgroup_.SetLimit(std::to_string(128 * kMiB)));
  Bystander bystander(cgroup_, 80);
  ASSERT_TRUE(bystander.ready());
  EXPECT_EQ(TouchBlindlyOverTheLimit(cgroup_), kSucceeded);
  EXPECT_TRUE(bystander.Alive());
  EXPECT_EQ(cgroup_.OomKills(), 0u);
}

TEST_F(CgroupProtectionWithSwap, RefusesUpFrontWhatOnlySwapCouldHoldWhereTheGroupMayNotSwap) {
  // A group without a memory limit that may not swap (a scope with MemorySwapMax=0): the
  // machine's free swap is no room for a release there. One beyond the available memory is
  // refused before anything is written, rather than stopped late when the memory runs out.
  TestCgroup noSwap("memory", Swap::kForbidden);
  if (!noSwap.valid()) {
    SKIP_OR_FAIL_IN_CI("cannot make a memory cgroup here: " << noSwap.why());
  }
  if (!noSwap.unified()) {
    GTEST_SKIP() << "cgroup v1 limits memory and swap together (memory.memsw), so it cannot "
                    "forbid swap without limiting the memory too";
  }
  const int code = RunInChildProcess([&noSwap]() -> int {
    if (!noSwap.Enter()) return kCannotEnter;
    // Beyond the available memory by half the free swap.
    const std::uint64_t bytes =
        KeyedValue("/proc/meminfo", "MemAvailable:") * 1024 + SwapFreeBytes() / 2;
    CaptionRecorder caption;
    try {
      ReleaseMemory(static_cast<std::int32_t>(bytes / kMiB), SystemBlockSource(), caption);
      return kSucceeded;
    } catch (const std::bad_alloc&) {
    }
    return caption.captions.size() == 1 ? kFailedAsExpected : 2;  // 2: refused only late
  });
  EXPECT_EQ(code, kFailedAsExpected) << "1: done without swap, 2: stopped late, not refused";
  EXPECT_EQ(noSwap.OomKills(), 0u);
}

TEST_F(CgroupProtection, StarvedChildIsTheOnlyOneKilled) {
  // The child cannot run (stopped here; starved of CPU elsewhere) when another program takes the
  // memory: the kernel must kill the child, and only the child, though the other program goes
  // on asking for memory while the child's pages are being freed.
#ifdef MEMRELEASE_TESTS_UNDER_EMULATOR
  // Under user-mode qemu the child is the emulator (two threads, memory of its own), whose pages
  // come back later after the kill than those of a release's child: the kernel then took the
  // other program too, a few milliseconds after the child, in most runs.
  GTEST_SKIP() << "under user-mode emulation the child is the emulator, whose pages come back "
                  "too late for the kernel";
#endif
  if (const std::string why = WhyAKillWouldStopTheTests(); !why.empty()) {
    SKIP_OR_FAIL_IN_CI(why);
  }
  ASSERT_TRUE(cgroup_.SetLimit(std::to_string(1024 * kMiB)));
  Bystander bystander(cgroup_, 300);
  ASSERT_TRUE(bystander.ready());
  // 400 MiB beside the bystander, whatever the sanitizer adds to it: room for the whole block
  // beside the reserve (about 75 MiB), so the child only stops when it is held.
  const std::uint64_t start = cgroup_.UsageBytes();
  const std::uint64_t limit = start + 400 * kMiB;
  ASSERT_TRUE(cgroup_.SetLimit(std::to_string(limit)));
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::uint64_t killsBefore = cgroup_.OomKills();
    const pid_t worker = StartChildProcess([this]() -> int {
      if (!cgroup_.Enter()) return kCannotEnter;
      const Block block = MapBlock(256 * kMiB);
      if (block.data == nullptr) return kCannotMap;
      const HeadroomProbe probe;
      try {
        TouchInChildProcess(block, probe);
        return kSucceeded;
      } catch (const std::bad_alloc&) {
        return kFailedAsExpected;
      }
    });
    // Hold the child once it has written most of the block (it writes 32 MiB at a time).
    pid_t child = 0;
    bool held = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (child == 0) child = FirstChildOf(worker);
      if (child != 0 && cgroup_.UsageBytes() >= start + 180 * kMiB) {
        held = Stop(child);
        break;
      }
    }
    if (!held) {  // too late: the child had ended
      WaitForChildProcess(worker);
      continue;
    }
    // The late program asks for half the child's pages more than is left: the kernel must kill
    // to give it them, and once the child's pages are back it has as much again to spare.
    const std::uint64_t used = std::min(cgroup_.UsageBytes(), limit);
    const std::uint64_t lateBytes = (limit - used) + (used - start) / 2;
    const std::string figures = "limit " + std::to_string(limit >> 20) + " MiB, used " +
                                std::to_string(start >> 20) + " MiB before the release and " +
                                std::to_string(used >> 20) + " MiB while it was held, late " +
                                std::to_string(lateBytes >> 20) + " MiB";
    {
      Bystander late(cgroup_, lateBytes / kMiB);
      ::kill(child, SIGCONT);
      EXPECT_EQ(WaitForChildProcess(worker), kFailedAsExpected);
      EXPECT_TRUE(late.ready() && late.Alive()) << "the late program was killed; " << figures;
      EXPECT_TRUE(bystander.Alive()) << figures;
      EXPECT_EQ(cgroup_.OomKills(), killsBefore + 1)
          << "the child alone should be killed; " << figures;
    }
    return;
  }
  GTEST_SKIP() << "the touching child ended before it could be held, 5 times";
}

}  // namespace
