// Where the release's child runs under systemd, and the limits of its own scope.
#include "os/linux/ReleaseUnit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "memory/ByteCounts.h"

namespace {

// Checks two decisions from plain values, without asking systemd or reading a cgroup:
// PlaceReleaseChild picks where the child runs, and ReleaseScopeLimits works out the limits of its
// scope. Each has a table whose rows become separate parameterized tests.
constexpr std::uint64_t kMiB = 1048576;
// Means "no limit", both in the figures of a level and in the expected limits.
constexpr std::uint64_t kNone = kSaturatedBytes;

struct PlaceCase {
  const char* name;
  ReleaseUnitFacts facts;
  // The manager's policy outranks the unit's: app-x.scope with "continue" is kInPlace under a
  // manager that continues, but kNowhere under one that stops.
  ReleaseChildPlace expected;
};

// systemd, unit, oomPolicy, userManager, managerOomPolicy
const PlaceCase kPlaceCases[] = {
    {"no systemd (or the memory controller on cgroup v1): in place",
     {false, "", "", false, ""},
     ReleaseChildPlace::kInPlace},
    {"a unit that goes on after a kill: in place",
     {true, "app-x.scope", "continue", true, "continue"},
     ReleaseChildPlace::kInPlace},
    {"a user scope that stops on a kill (a terminal's, systemd-run --user --scope)",
     {true, "run-r1.scope", "stop", true, "continue"},
     ReleaseChildPlace::kOwnScope},
    {"a scope of systemd before 253, which has no OOMPolicy and stops on any kill",
     {true, "run-r1.scope", "", true, "continue"},
     ReleaseChildPlace::kOwnScope},
    {"a user service with OOMPolicy=kill",
     {true, "app.service", "kill", true, "continue"},
     ReleaseChildPlace::kOwnScope},
    {"a system service that stops on a kill",
     {true, "memrelease.service", "stop", false, ""},
     ReleaseChildPlace::kOwnScope},
    {"the root slice: slices are not stopped",
     {true, "-.slice", "", false, ""},
     ReleaseChildPlace::kInPlace},
    {"the manager could not be asked",
     {true, "", "", true, "continue"},
     ReleaseChildPlace::kNowhere},
    {"user@UID.service stops on a kill: every unit of the user is below it",
     {true, "app-x.scope", "continue", true, "stop"},
     ReleaseChildPlace::kNowhere},
    {"user@UID.service's policy could not be read",
     {true, "run-r1.scope", "stop", true, ""},
     ReleaseChildPlace::kNowhere},
};

class PlaceReleaseChildTest : public testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceReleaseChildTest, FollowsWhatSystemdWouldStop) {
  EXPECT_EQ(PlaceReleaseChild(GetParam().facts), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaceReleaseChildTest, testing::ValuesIn(kPlaceCases));

struct LimitsCase {
  const char* name;
  // One entry for each group level, the inner group before the unit around it; the tightest room
  // among them counts.
  std::vector<UnitLevelFigures> levels;  // max, high, current, swap max, swap current
  ScopeLimits expected;
};

// A limit is what the level has left, not its maximum: 1024 - 200 = 824 MiB, high 768 - 200 = 568,
// swap 512 - 100 = 412. With two levels, 300 - 250 = 50 is less than 1024 - 260 = 764, so 50 is
// expected. Use of 150 under a maximum of 100 must give 0, since the unsigned difference would
// wrap to a huge limit.
const LimitsCase kLimitsCases[] = {
    {"no limits: none", {{kNone, kNone, 200 * kMiB, kNone, 0}}, {kNone, kNone, kNone}},
    {"MemoryMax=1G MemorySwapMax=0, 200 MiB in use",
     {{1024 * kMiB, kNone, 200 * kMiB, 0, 0}},
     {824 * kMiB, kNone, 0}},
    {"MemoryHigh too, and swap in use",
     {{1024 * kMiB, 768 * kMiB, 200 * kMiB, 512 * kMiB, 100 * kMiB}},
     {824 * kMiB, 568 * kMiB, 412 * kMiB}},
    {"a group inside the unit with a tighter room",
     {{300 * kMiB, kNone, 250 * kMiB, kNone, 0}, {1024 * kMiB, kNone, 260 * kMiB, kNone, 0}},
     {50 * kMiB, kNone, kNone}},
    {"use above the limit leaves nothing",
     {{100 * kMiB, kNone, 150 * kMiB, kNone, 0}},
     {0, kNone, kNone}},
};

class ReleaseScopeLimitsTest : public testing::TestWithParam<LimitsCase> {};

TEST_P(ReleaseScopeLimitsTest, KeepTheChildAndTheUnitUnderEachLimit) {
  EXPECT_EQ(ReleaseScopeLimits(GetParam().levels), GetParam().expected) << GetParam().name;
}

// The tests are numbered by row, so inserting a row in the middle shifts the numbers after it; the
// name in the failure message still identifies the case.
INSTANTIATE_TEST_SUITE_P(Cases, ReleaseScopeLimitsTest, testing::ValuesIn(kLimitsCases));

}  // namespace
