// Soak of the release on the system's block source: hundreds of claims, touches and frees in a
// row, and as many refusals, leave the process and the machine as they found them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <new>
#include <ostream>
#include <string>
#include <thread>

#include "memory/ReleaseMemory.h"
#include "os/MemoryBlocks.h"
#include "os/PhysicalMemory.h"
#include "tests/support/CaptionRecorder.h"
#include "tests/support/linux/Processes.h"

namespace {

constexpr int kRounds = 200;
// What may settle in the process over the rounds (allocator caches); a block that is not given
// back is 64 MiB.
constexpr std::uint64_t kResidentSlackKb = 16 * 1024;
constexpr std::uint64_t kSizeSlackKb = 32 * 1024;
// The address sanitizer keeps freed memory in a quarantine of up to 256 MiB and maps its own
// bookkeeping as it goes, so under it the resident size and the mapping count are not compared.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
// What other programs may take from the machine meanwhile; 200 blocks kept would be 12.5 GiB.
constexpr std::uint64_t kMachineSlackBytes = 1024 * kBytesPerMegabyte;

struct ProcessFigures {
  std::uint64_t residentKb;
  std::uint64_t sizeKb;
  int mappings;
  int descriptors;
};

ProcessFigures Measure() {
  return {StatusKilobytes("VmRSS"), StatusKilobytes("VmSize"), MappingCount(),
          OpenDescriptorCount()};
}

std::uint64_t AvailableMegabytes() { return QueryPhysicalMemory().availableBytes / kBytesPerMegabyte; }

// The available memory after the rounds: other programs' use comes and goes (a test running
// alongside may hold a block for a moment), a block that was not given back stays; so the best
// of the readings over up to two seconds counts.
std::uint64_t AvailableBytesSettled(std::uint64_t availableBefore) {
  std::uint64_t best = 0;
  for (int reading = 0; reading < 20; ++reading) {
    if (reading > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    best = std::max(best, QueryPhysicalMemory().availableBytes);
    if (best + kMachineSlackBytes > availableBefore) break;
  }
  return best;
}

struct SoakCase {
  const char* name;
  std::int32_t amountMegabytes;
  bool released;  // each round ends with the released caption, or with std::bad_alloc
};

void PrintTo(const SoakCase& soak, std::ostream* out) { *out << soak.name; }

class ReleaseSoak : public testing::TestWithParam<SoakCase> {};

TEST_P(ReleaseSoak, LeavesTheProcessAndTheMachineAsTheyWere) {
  const SoakCase& soak = GetParam();
  if (AvailableMegabytes() < 2048) GTEST_SKIP() << "less than 2 GiB available";
  const std::int32_t amount = soak.amountMegabytes;
  BlockSource& source = SystemBlockSource();
  CaptionRecorder caption;

  // One round first: whatever the release keeps for later is in place before the measuring.
  auto round = [&] {
    try {
      ReleaseMemory(amount, source, caption);
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  };
  ASSERT_EQ(round(), soak.released);
  const ProcessFigures start = Measure();
  const std::uint64_t availableBefore = QueryPhysicalMemory().availableBytes;

  const auto startTime = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_EQ(round(), soak.released) << "round " << i;
    ASSERT_FALSE(HasChildProcess()) << "round " << i << " left a child process";
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - startTime);
  const ProcessFigures end = Measure();
  const std::uint64_t availableAfter = AvailableBytesSettled(availableBefore);
  std::cout << kRounds << " rounds of " << amount << " MB in " << elapsed.count() << " ms; VmRSS "
            << start.residentKb << " -> " << end.residentKb << " kB, VmSize " << start.sizeKb
            << " -> " << end.sizeKb << " kB, mappings " << start.mappings << " -> " << end.mappings
            << ", descriptors " << start.descriptors << " -> " << end.descriptors
            << ", MemAvailable " << availableBefore / kBytesPerMegabyte << " -> "
            << availableAfter / kBytesPerMegabyte << " MiB\n";

  EXPECT_EQ(end.descriptors, start.descriptors);
  if (!kUnderAddressSanitizer) {
    EXPECT_LE(end.mappings, start.mappings);
    EXPECT_LT(end.residentKb, start.residentKb + kResidentSlackKb);
  }
  EXPECT_LT(end.sizeKb, start.sizeKb + kSizeSlackKb);
  EXPECT_GT(availableAfter + kMachineSlackBytes, availableBefore);
  const int expectedCaptions = soak.released ? kRounds + 1 : 0;
  EXPECT_EQ(caption.Count(kReleasingCaption), expectedCaptions);
  EXPECT_EQ(caption.Count(kReleasedCaption), expectedCaptions);
  EXPECT_EQ(caption.Caption(), soak.released ? kReleasedCaption : "Form1");
}

// 2147483647 MB, 2 PiB: more than any machine can back, refused before anything is claimed.
INSTANTIATE_TEST_SUITE_P(Rounds, ReleaseSoak,
                         testing::Values(SoakCase{"Released64Megabytes", 64, true},
                                         SoakCase{"RefusedOverTheHeadroom", 2147483647, false}),
                         [](const testing::TestParamInfo<SoakCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
