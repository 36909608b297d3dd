// The Windows block source: committed on claim, released on free, refused cleanly when too big.
#include "os/MemoryBlocks.h"

#include "os/windows/WindowsApi.h"

#define PSAPI_VERSION 1
#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "memory/ReleaseReserve.h"
#include "tests/support/CaptionRecorder.h"

namespace {

MEMORY_BASIC_INFORMATION Query(const void* address) {
  MEMORY_BASIC_INFORMATION info{};
  EXPECT_NE(::VirtualQuery(address, &info, sizeof info), 0u);
  return info;
}

TEST(SystemBlockSourceTest, ClaimCommitsAndFreeReleasesAtOnce) {
  BlockSource& source = SystemBlockSource();
  constexpr std::uint64_t kBytes = 8 * kBytesPerMegabyte;
  const Block block = source.Claim(kBytes);
  ASSERT_NE(block.data, nullptr);
  EXPECT_EQ(block.bytes, kBytes);

  const MEMORY_BASIC_INFORMATION claimed = Query(block.data);
  EXPECT_EQ(claimed.State, static_cast<DWORD>(MEM_COMMIT));
  EXPECT_EQ(claimed.Protect, static_cast<DWORD>(PAGE_READWRITE));
  EXPECT_GE(claimed.RegionSize, kBytes);

  source.Touch(block);
  EXPECT_EQ(block.data[0], std::byte{0});
  EXPECT_EQ(block.data[kBytes - kPageBytes], std::byte{0});

  source.Free(block);
  // Released, not kept in a reserve of the process.
  EXPECT_EQ(Query(block.data).State, static_cast<DWORD>(MEM_FREE));
}

TEST(SystemBlockSourceTest, ZeroBytesGiveAnEmptyBlock) {
  BlockSource& source = SystemBlockSource();
  const Block block = source.Claim(0);
  EXPECT_EQ(block.bytes, 0u);
  source.Touch(block);  // no page to touch
  source.Free(block);
}

TEST(SystemBlockSourceTest, BlocksBeyondTheCommitLimitAreRefused) {
  BlockSource& source = SystemBlockSource();
  for (const std::uint64_t bytes : {std::uint64_t{1} << 46,  // 64 TiB: more than RAM + page file
                                    std::uint64_t{1} << 62,  // beyond the address space
                                    std::numeric_limits<std::uint64_t>::max()}) {
    EXPECT_THROW(source.Claim(bytes), std::bad_alloc) << bytes;
  }
}

// The commit limit and its headroom as the source reads them: through GetPerformanceInfo, and
// the same as GlobalMemoryStatusEx gives them (which wine refreshes once a second only).
CommitStatus SystemCommitStatus() {
  PERFORMANCE_INFORMATION info{};
  info.cb = sizeof info;
  EXPECT_TRUE(::GetPerformanceInfo(&info, sizeof info));
  const std::uint64_t page = info.PageSize;  // SIZE_T products would wrap on a 32-bit build
  return CommitStatus{info.CommitLimit * page, (info.CommitLimit - info.CommitTotal) * page};
}

TEST(SystemBlockSourceTest, TheCommitFiguresAreGlobalMemoryStatusExs) {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  ASSERT_TRUE(::GlobalMemoryStatusEx(&status));
  const CommitStatus commit = SystemCommitStatus();
  EXPECT_EQ(commit.limitBytes, status.ullTotalPageFile);
  // Other programs move the headroom between the two readings (wine's second-old one, too).
  const std::uint64_t apart = commit.headroomBytes > status.ullAvailPageFile
                                  ? commit.headroomBytes - status.ullAvailPageFile
                                  : status.ullAvailPageFile - commit.headroomBytes;
  EXPECT_LT(apart, commit.limitBytes / 16)
      << commit.headroomBytes << " " << status.ullAvailPageFile;
}

TEST(SystemBlockSourceTest, NoBlockLeavesLessThanTheReserveOfTheCommitHeadroom) {
  // On Windows the commit limit would grant such a block and leave other programs' allocations
  // to fail; under wine the kernel would grant it and its out-of-memory killer end some program.
  const CommitStatus commit = SystemCommitStatus();
  const std::uint64_t reserve = ReserveBytes(commit.limitBytes);
  ASSERT_GT(commit.headroomBytes, reserve + 128 * kBytesPerMegabyte)
      << "too little memory free here";
  for (const std::uint64_t bytes : {commit.headroomBytes, commit.headroomBytes - reserve / 2}) {
    EXPECT_THROW(SystemBlockSource().Claim(bytes), std::bad_alloc) << bytes;
  }
  const Block block = SystemBlockSource().Claim(64 * kBytesPerMegabyte);
  EXPECT_NE(block.data, nullptr);
  SystemBlockSource().Free(block);
}

TEST(SystemBlockSourceTest, ReleaseMemoryRunsOverSystemBlocks) {
  const struct {
    std::int32_t amount;
    bool claimable;
  } cases[] = {{0, true}, {1, true}, {64, true}, {std::numeric_limits<std::int32_t>::max(), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    CaptionRecorder caption{"start"};
    if (c.claimable) {
      ReleaseMemory(c.amount, SystemBlockSource(), caption);
      EXPECT_EQ(caption.captions,
                (std::vector<std::string>{"start", kReleasingCaption, kReleasedCaption}));
    } else {
      EXPECT_THROW(ReleaseMemory(c.amount, SystemBlockSource(), caption), std::bad_alloc);
      EXPECT_EQ(caption.captions, std::vector<std::string>{"start"});
    }
  }
}

}  // namespace
