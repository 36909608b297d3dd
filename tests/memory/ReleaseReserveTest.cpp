// The reserve a release leaves, and the Windows rule of the commit limit over a fake status: what
// a claim may take, and where a touch stops when other programs grow into the reserve.
#include "memory/ReleaseReserve.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace {

constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kGiB = 1024 * kMiB;

TEST(ReserveBytes, GrowsWithTheLimit) {
  EXPECT_EQ(ReserveBytes(0), 64 * kMiB);
  EXPECT_EQ(ReserveBytes(512 * kMiB), 72 * kMiB);
  EXPECT_EQ(ReserveBytes(24 * kGiB), 448 * kMiB);
  EXPECT_EQ(ReserveBytes(kSaturatedBytes), kSaturatedBytes / 64 + 64 * kMiB);
}

TEST(CommitClaimFits, TheBlockLeavesTheReserveOfTheHeadroom) {
  const struct {
    const char* name;
    CommitStatus status;
    std::uint64_t bytes;
    bool fits;
  } rows[] = {
      {"24 GiB, 20 free: 2 GiB", {24 * kGiB, 20 * kGiB}, 2 * kGiB, true},
      {"exactly the headroom less the reserve", {24 * kGiB, 2 * kGiB + 448 * kMiB}, 2 * kGiB, true},
      {"a byte more", {24 * kGiB, 2 * kGiB + 448 * kMiB}, 2 * kGiB + 1, false},
      {"the whole headroom", {24 * kGiB, 20 * kGiB}, 20 * kGiB, false},
      {"512 MiB, 100 free: 28 MiB", {512 * kMiB, 100 * kMiB}, 28 * kMiB, true},
      {"512 MiB, 100 free: 29 MiB", {512 * kMiB, 100 * kMiB}, 29 * kMiB, false},
      {"headroom below the reserve: nothing", {24 * kGiB, 400 * kMiB}, 1, false},
      {"headroom below the reserve: 0 bytes", {24 * kGiB, 400 * kMiB}, 0, true},
      {"a status that could not be read", {}, 1, false},
      {"figures beyond 64 bits", {kSaturatedBytes, kSaturatedBytes}, 60 * kGiB, true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(CommitClaimFits(row.bytes, row.status), row.fits) << row.name;
  }
}

// A touch of five pages, two at a time, over a sequence of readings of the status: how far it
// writes and whether it stops.
TEST(TouchWithinCommitReserve, StopsAtTheFirstReadingBelowTheReserve) {
  constexpr std::uint64_t kLimit = 24 * kGiB;
  constexpr std::uint64_t kReserve = 448 * kMiB;
  const struct {
    const char* name;
    std::vector<std::uint64_t> headrooms;  // one a reading, in turn
    std::size_t pagesTouched;
    bool stops;
  } rows[] = {
      {"the headroom holds", {kGiB, kGiB, kGiB}, 5, false},
      {"exactly the reserve at every reading", {kReserve, kReserve, kReserve}, 5, false},
      {"below at the first reading", {kReserve - 1}, 0, true},
      {"below after the first chunk", {kGiB, kReserve - 1}, 2, true},
      {"below before the last chunk", {kGiB, kGiB, 0}, 4, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::byte> buffer(6 * kPageBytes, std::byte{0xFF});  // a spare page behind
    const Block block{buffer.data(), 5 * kPageBytes};
    std::size_t readings = 0;
    const auto read = [&] {
      const std::uint64_t headroom = row.headrooms.at(readings++);
      return CommitStatus{kLimit, headroom};
    };
    if (row.stops) {
      EXPECT_THROW(TouchWithinCommitReserve(block, 2 * kPageBytes, read), std::bad_alloc);
    } else {
      TouchWithinCommitReserve(block, 2 * kPageBytes, read);
    }
    EXPECT_EQ(readings, row.headrooms.size()) << "one reading before each chunk";
    for (std::size_t page = 0; page < 6; ++page) {
      EXPECT_EQ(buffer[page * kPageBytes], page < row.pagesTouched ? std::byte{0} : std::byte{0xFF})
          << "page " << page;
      EXPECT_EQ(buffer[page * kPageBytes + 1], std::byte{0xFF}) << "only the page's first byte";
    }
  }
}

TEST(TouchWithinCommitReserve, AnEmptyBlockReadsNothing) {
  int readings = 0;
  TouchWithinCommitReserve(Block{}, kTouchChunkBytes, [&] {
    ++readings;
    return CommitStatus{};
  });
  EXPECT_EQ(readings, 0);
}

}  // namespace
