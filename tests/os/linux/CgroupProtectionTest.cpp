// Under a memory cgroup's limit, a release fails rather than get another process killed: it is
// refused up front, its child stops when the limit comes near, and if the kernel must kill after
// all, it kills the release's child and no one else.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <string>

#include "memory/ReleaseMemory.h"
#include "os/MemoryBlocks.h"
#include "os/linux/ChildTouch.h"
#include "os/linux/Headroom.h"
#include "tests/os/linux/Processes.h"

namespace {

constexpr std::uint64_t kMiB = 1048576;

class NoCaption : public CaptionSink {
 public:
  std::string Caption() const override { return caption_; }
  void SetCaption(const std::string& caption) override { caption_ = caption; }

 private:
  std::string caption_ = "Form1";
};

// Worker outcomes, as exit codes.
enum Outcome : int { kFailedAsExpected = 0, kSucceeded = 1, kCannotEnter = 3, kCannotMap = 4 };

// A block mapped without asking for headroom, as though the figures had promised room.
Block MapBlock(std::uint64_t bytes) {
  void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return data == MAP_FAILED ? Block{} : Block{static_cast<std::byte*>(data), bytes};
}

class CgroupProtection : public testing::Test {
 protected:
  void SetUp() override {
    if (!cgroup_.valid()) GTEST_SKIP() << "cannot make a memory cgroup here: " << cgroup_.why();
  }
  TestCgroup cgroup_{"memory"};
};

TEST_F(CgroupProtection, RefusesUpFrontWhatTheLimitCannotHold) {
  ASSERT_TRUE(cgroup_.SetLimit(std::to_string(256 * kMiB)));
  Bystander bystander(cgroup_, 96);
  ASSERT_TRUE(bystander.ready());
  // About 160 MiB remain below the limit, less the reserve of 68 MiB.
  const int code = RunInChildProcess([this]() -> int {
    if (!cgroup_.Enter()) return kCannotEnter;
    NoCaption caption;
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
  EXPECT_EQ(cgroup_.OomKills(), 0u);
}

TEST_F(CgroupProtection, ChildStopsWhenTheRestNoLongerFits) {
  ASSERT_TRUE(cgroup_.SetLimit(std::to_string(256 * kMiB)));
  Bystander bystander(cgroup_, 96);
  ASSERT_TRUE(bystander.ready());
  const int code = RunInChildProcess([this]() -> int {
    if (!cgroup_.Enter()) return kCannotEnter;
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
  EXPECT_EQ(cgroup_.OomKills(), 0u) << "the child should have stopped before the kernel had to";
}

TEST_F(CgroupProtection, KernelKillTakesTheReleaseAndNoOneElse) {
  // The bystander holds more than the release's child will when the limit is hit, so the
  // kernel would pick the bystander were the child not marked as the first to go.
  ASSERT_TRUE(cgroup_.SetLimit(std::to_string(128 * kMiB)));
  Bystander bystander(cgroup_, 80);
  ASSERT_TRUE(bystander.ready());
  const int code = RunInChildProcess([this]() -> int {
    if (!cgroup_.Enter()) return kCannotEnter;
    const Block block = MapBlock(160 * kMiB);
    if (block.data == nullptr) return kCannotMap;
    // Figures that promise plenty: the child touches on until the kernel steps in.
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
  EXPECT_EQ(code, kFailedAsExpected) << "the releasing process itself must survive";
  EXPECT_TRUE(bystander.Alive());
  EXPECT_GE(cgroup_.OomKills(), 1u);
}

}  // namespace
