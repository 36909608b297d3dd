// Byte-count arithmetic saturates at 64 bits instead of wrapping.
#include "memory/ByteCounts.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteCountsTest, ArithmeticSaturatesInsteadOfWrapping) {
  EXPECT_EQ(SaturatingAdd(kSaturatedBytes - 1, 1), kSaturatedBytes);
  // One past the limit, where plain 64-bit addition would wrap to 0.
  EXPECT_EQ(SaturatingAdd(kSaturatedBytes - 1, 2), kSaturatedBytes);
  // Unsigned 5 - 7 would wrap to 2^64 - 2.
  EXPECT_EQ(SaturatingSubtract(5, 7), 0u);
  EXPECT_EQ(SaturatingMultiply(kSaturatedBytes / 1024, 1024), kSaturatedBytes / 1024 * 1024);
  // 2^54 * 1024 is 2^64, the first multiple of 1024 that no longer fits.
  EXPECT_EQ(SaturatingMultiply(kSaturatedBytes / 1024 + 1, 1024), kSaturatedBytes);
  EXPECT_EQ(SaturatingMultiply(0, kSaturatedBytes), 0u);
}

}  // namespace
