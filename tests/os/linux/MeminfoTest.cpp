// The /proc/meminfo parser on fixtures: a real text, an old kernel's, missing and broken fields.
#include "os/linux/Meminfo.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Runs ParseMeminfo over fixed /proc/meminfo texts and compares the four figures it returns with a
// table. The texts count in kB and the figures in bytes, so kKiB scales one to the other. The rows
// share no state, so a new case is just another row.
constexpr std::uint64_t kKiB = 1024;

// MemFree, Buffers and Cached add up to 16691356 kB here, not to MemAvailable's 20971520 kB, so an
// estimate made although MemAvailable is present would show.
constexpr std::string_view kCurrentKernel =
    "MemTotal:       32791312 kB\n"
    "MemFree:         1234567 kB\n"
    "MemAvailable:   20971520 kB\n"
    "Buffers:          456789 kB\n"
    "Cached:         15000000 kB\n"
    "SwapCached:         1024 kB\n"
    "Active:          9000000 kB\n"
    "SwapTotal:       8388604 kB\n"
    "SwapFree:        8000000 kB\n"
    "HugePages_Total:       0\n"
    "Hugepagesize:       2048 kB\n";

// Before MemAvailable existed.
constexpr std::string_view kOldKernel =
    "MemTotal:        2048000 kB\n"
    "MemFree:          100000 kB\n"
    "Buffers:           20000 kB\n"
    "Cached:           300000 kB\n"
    "SwapCached:        99999 kB\n"
    "SwapTotal:       1000000 kB\n"
    "SwapFree:         500000 kB\n";

struct Fixture {
  const char* name;
  std::string_view text;
  // In the order total, available, swap free, swap total; the texts give the two swap fields the
  // other way round. Rows with three values leave swapTotalBytes at its default.
  MeminfoFigures expected;
};

// 18014398509481983 is 2^54 - 1: times 1024 it is 2^64 - 1024 and still fits, while one more gives
// 2^64, which must saturate rather than wrap to 0. Likewise 4194305 kB is 2^32 + 1024 bytes, which
// 32 bits would cut to 1024. The binary row passes its length because a plain C string would end
// at its leading NUL.
const Fixture kFixtures[] = {
    {"current kernel",
     kCurrentKernel,
     {32791312 * kKiB, 20971520 * kKiB, 8000000 * kKiB, 8388604 * kKiB}},
    {"old kernel: free + buffers + cached",
     kOldKernel,
     {2048000 * kKiB, (100000 + 20000 + 300000) * kKiB, 500000 * kKiB, 1000000 * kKiB}},
    {"empty", "", {0, 0, 0}},
    {"only the total, no final newline", "MemTotal: 1 kB", {kKiB, 0, 0}},
    {"missing swap", "MemTotal: 4 kB\nMemAvailable: 2 kB\n", {4 * kKiB, 2 * kKiB, 0}},
    {"more than 4 GiB",
     "MemTotal: 25165824 kB\nMemAvailable: 4194305 kB\n",
     {25769803776, 4294968320, 0}},
    {"CRLF line ends", "MemTotal: 8 kB\r\nMemAvailable: 4 kB\r\n", {8 * kKiB, 4 * kKiB, 0}},
    {"tab before the value", "MemTotal:\t8 kB\n", {8 * kKiB, 0, 0}},
    {"first of a repeated field counts", "MemTotal: 8 kB\nMemTotal: 9 kB\n", {8 * kKiB, 0, 0}},
    {"a name is matched whole", "XMemTotal: 8 kB\nMemTotalX: 9 kB\nmemtotal: 7 kB\n", {0, 0, 0}},
    {"garbage value", "MemTotal: lots kB\nMemAvailable: 12x kB\n", {0, 0, 0}},
    {"garbage MemAvailable falls back to the estimate",
     "MemAvailable: -5 kB\nMemFree: 1 kB\nCached: 2 kB\n",
     {0, 3 * kKiB, 0}},
    {"missing unit", "MemTotal: 8\n", {0, 0, 0}},
    {"other unit", "MemTotal: 8 MB\n", {0, 0, 0}},
    {"trailing text", "MemTotal: 8 kB extra\n", {0, 0, 0}},
    {"no colon", "MemTotal 8 kB\n", {0, 0, 0}},
    {"binary garbage", std::string_view("\0\xff:\n::\n\n:kB", 12), {0, 0, 0}},
    {"absurd value saturates",
     "MemTotal: 99999999999999999999999 kB\n",
     {std::numeric_limits<std::uint64_t>::max(), 0, 0}},
    {"value times 1024 saturates",
     "MemTotal: 18014398509481984 kB\n",
     {std::numeric_limits<std::uint64_t>::max(), 0, 0}},
    {"largest value that fits",
     "MemTotal: 18014398509481983 kB\n",
     {18014398509481983 * kKiB, 0, 0}},
    {"estimate saturates",
     "MemFree: 18014398509481983 kB\nBuffers: 18014398509481983 kB\nCached: 1 kB\n",
     {0, std::numeric_limits<std::uint64_t>::max(), 0}},
};

TEST(MeminfoTest, ReadsTheFigures) {
  for (const Fixture& f : kFixtures) {
    const MeminfoFigures figures = ParseMeminfo(f.text);
    // EXPECT, not ASSERT, so a wrong figure hides neither the others nor the later rows.
    EXPECT_EQ(figures.totalBytes, f.expected.totalBytes) << f.name;
    EXPECT_EQ(figures.availableBytes, f.expected.availableBytes) << f.name;
    EXPECT_EQ(figures.swapFreeBytes, f.expected.swapFreeBytes) << f.name;
    EXPECT_EQ(figures.swapTotalBytes, f.expected.swapTotalBytes) << f.name;
  }
}

}  // namespace
