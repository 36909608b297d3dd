// The Windows block source: committed on claim, released on free, refused cleanly when too big.
#include "os/MemoryBlocks.h"

#include "os/windows/WindowsApi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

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

TEST(SystemBlockSourceTest, UnderWineNoBlockOutgrowsTheFreeMemory) {
  // Wine's commit is Linux memory, which the kernel overcommits: a block it would grant but could
  // not back must be refused here, or touching it would set off the out-of-memory killer.
  if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr) {
    GTEST_SKIP() << "on Windows the commit limit refuses such blocks itself";
  }
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  ASSERT_TRUE(::GlobalMemoryStatusEx(&status));
  EXPECT_THROW(SystemBlockSource().Claim(status.ullAvailPageFile), std::bad_alloc);
  EXPECT_THROW(SystemBlockSource().Claim(status.ullAvailPageFile - status.ullTotalPhys / 128),
               std::bad_alloc)
      << "inside the reserve";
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
