// The rule for where the release's child runs under systemd, and the limits of its own scope.
#include "os/linux/ReleaseUnit.h"

#include <algorithm>
#include <string_view>

#include "memory/ByteCounts.h"

namespace {

// cgroup v2 shows "no limit" as "max"; anything from 2^62 up is no limit on any machine.
constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 62;

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Room below one limit: the limit less the use; none when the level has no such limit.
std::uint64_t Room(std::uint64_t limit, std::uint64_t use) {
  return limit >= kNoLimit ? kSaturatedBytes : SaturatingSubtract(limit, use);
}

}  // namespace

ReleaseChildPlace PlaceReleaseChild(const ReleaseUnitFacts& facts) {
  // Without systemd on cgroup v2 nobody stops a group on a kill: the kernel's choice of the child
  // (oom_score_adj 1000) is the whole of the rule.
  if (!facts.systemd) return ReleaseChildPlace::kInPlace;
  // Unknown is taken as the default of Debian, Ubuntu and Fedora (DefaultOOMPolicy=stop).
  if (facts.unit.empty()) return ReleaseChildPlace::kNowhere;
  // user@UID.service holds every unit of its manager: its policy reaches the child anywhere.
  if (facts.userManager && facts.managerOomPolicy != "continue") return ReleaseChildPlace::kNowhere;
  // Slices are not stopped on a kill (a process sits in one only at the root, "-.slice").
  if (EndsWith(facts.unit, ".slice")) return ReleaseChildPlace::kInPlace;
  if (facts.oomPolicy == "continue") return ReleaseChildPlace::kInPlace;
  return ReleaseChildPlace::kOwnScope;
}

ScopeLimits ReleaseScopeLimits(const std::vector<UnitLevelFigures>& levels) {
  ScopeLimits limits{kSaturatedBytes, kSaturatedBytes, kSaturatedBytes};
  for (const UnitLevelFigures& level : levels) {
    limits.memoryMaxBytes =
        std::min(limits.memoryMaxBytes, Room(level.maxBytes, level.currentBytes));
    limits.memoryHighBytes =
        std::min(limits.memoryHighBytes, Room(level.highBytes, level.currentBytes));
    limits.memorySwapMaxBytes =
        std::min(limits.memorySwapMaxBytes, Room(level.swapMaxBytes, level.swapCurrentBytes));
  }
  return limits;
}

std::string ReleaseScopeName(std::uint64_t processId, std::uint64_t releaseNumber) {
  return "memrelease-release-" + std::to_string(processId) + "-" + std::to_string(releaseNumber) +
         ".scope";
}
