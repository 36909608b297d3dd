// The Windows memory figures are plausible.
#include "os/PhysicalMemory.h"

#include <gtest/gtest.h>

namespace {

TEST(PhysicalMemoryTest, FiguresArePlausible) {
  const PhysicalMemory memory = QueryPhysicalMemory();
  EXPECT_GT(memory.totalBytes, 0u);
  EXPECT_LE(memory.availableBytes, memory.totalBytes);
  EXPECT_EQ(QueryPhysicalMemory().totalBytes, memory.totalBytes);
}

}  // namespace
