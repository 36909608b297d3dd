// The Linux memory query against the kernel's own /proc/meminfo.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "os/PhysicalMemory.h"
#include "tests/support/linux/Processes.h"

namespace {

std::uint64_t MeminfoBytes(const char* field) { return KeyedValue("/proc/meminfo", field) * 1024; }

// The total has to match exactly, while the available memory moves all the time and is held to a
// band of 256 MiB either way.
TEST(QueryPhysicalMemory, MatchesProcMeminfoInFull64BitBytes) {
  const std::uint64_t total = MeminfoBytes("MemTotal:");
  ASSERT_GT(total, 0u);
  for (int reading = 0; reading < 3; ++reading) {
    const PhysicalMemory memory = QueryPhysicalMemory();
    EXPECT_EQ(memory.totalBytes, total);
    // Other programs come and go between the two readings.
    const std::uint64_t available = MeminfoBytes("MemAvailable:");
    const std::uint64_t drift = 256u << 20;
    // The drift is added on either side and never subtracted, since an unsigned difference would
    // wrap on a machine with less than 256 MiB available.
    EXPECT_LE(memory.availableBytes, available + drift);
    EXPECT_GE(memory.availableBytes + drift, available);
    EXPECT_LE(memory.availableBytes, memory.totalBytes);
  }
  // With 8 GiB, a wrapped total would be 0 and a clamped one 4294967295; neither is greater than
  // the 32-bit maximum.
  if (total > std::numeric_limits<std::uint32_t>::max()) {
    // Neither wrapped nor clamped to 32 bits.
    EXPECT_GT(QueryPhysicalMemory().totalBytes,
              std::uint64_t{std::numeric_limits<std::uint32_t>::max()});
  } else {
    std::printf("this machine has under 4 GiB; the 64-bit case is not shown here\n");
  }
}

TEST(QueryPhysicalMemory, KeepsOneDescriptorAcrossTicks) {
  // The first call comes before the count, so a descriptor opened once and kept is already
  // included.
  QueryPhysicalMemory();
  const int descriptors = OpenDescriptorCount();
  for (int tick = 0; tick < 2000; ++tick) QueryPhysicalMemory();
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

}  // namespace
