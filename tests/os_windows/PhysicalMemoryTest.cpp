// The Windows memory figures are plausible and not cut to 32 bits.
#include "os/PhysicalMemory.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(PhysicalMemoryTest, FiguresArePlausible) {
  const PhysicalMemory memory = QueryPhysicalMemory();
  EXPECT_GT(memory.totalBytes, 0u);
  EXPECT_LE(memory.availableBytes, memory.totalBytes);
  EXPECT_EQ(QueryPhysicalMemory().totalBytes, memory.totalBytes);
}

TEST(PhysicalMemoryTest, TotalIsTheFull64BitCount) {
  // The old GlobalMemoryStatus clamps at 4 GiB (2 GiB without large-address-awareness); the
  // figure shown must be the whole of it.
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  ASSERT_TRUE(::GlobalMemoryStatusEx(&status));
  EXPECT_EQ(QueryPhysicalMemory().totalBytes, status.ullTotalPhys);
}

}  // namespace
