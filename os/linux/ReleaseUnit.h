// Where the release's child may be killed by the kernel without systemd stopping the program's
// unit on that kill: the rule and the limits of a unit of the child's own, from figures that
// os/linux/SystemdScope.cpp reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What systemd knows of the program's unit.
struct ReleaseUnitFacts {
  // systemd runs the machine and keeps the memory controller on cgroup v2: only there does it
  // watch a unit's memory.events for the kernel's kills (which count in every group above the
  // victim's).
  bool systemd = false;
  std::string unit;  // the program's unit (GetUnitByPID), "" when its manager could not be asked
  // The unit's OOMPolicy: "continue", "stop" or "kill"; "" where it has none (a scope before
  // systemd 253, which systemd stops on any kill in it).
  std::string oomPolicy;
  // Where the unit is a user manager's: user@UID.service's own OOMPolicy in the system manager
  // ("" when it could not be read). Every unit of that manager is below it.
  bool userManager = false;
  std::string managerOomPolicy;
  bool operator==(const ReleaseUnitFacts&) const = default;
};

enum class ReleaseChildPlace {
  kInPlace,   // in the program's own group: a kill there stops nothing
  kOwnScope,  // in a scope of its own beside the program's unit, in the same slice
  kNowhere,   // a kill would stop a unit around the program wherever the child is: no release
};

ReleaseChildPlace PlaceReleaseChild(const ReleaseUnitFacts& facts);

// One cgroup v2 level of the program's unit (from the program's own group up to the unit's):
// its limits and use in bytes, kSaturatedBytes for "max" or a file that is not there.
struct UnitLevelFigures {
  std::uint64_t maxBytes;
  std::uint64_t highBytes;
  std::uint64_t currentBytes;
  std::uint64_t swapMaxBytes;
  std::uint64_t swapCurrentBytes;
};

// The limits of the child's own scope, so that the child and the program's unit together stay
// under each limit of the unit: at each level, the limit less what the level uses now, the least
// of them. kSaturatedBytes where no level has that limit (the property is then left out).
// The slices above the unit hold the scope too, so their limits apply to both as before. What
// the unit takes later, or a limit of the unit lowered during the release, the kernel does not
// charge to the scope: the child's probe counts the scope's use into the unit's figures and stops
// the child at its next reading (every 32 MiB, with the reserve below the limit to spare).
struct ScopeLimits {
  std::uint64_t memoryMaxBytes;
  std::uint64_t memoryHighBytes;
  std::uint64_t memorySwapMaxBytes;
  bool operator==(const ScopeLimits&) const = default;
};

ScopeLimits ReleaseScopeLimits(const std::vector<UnitLevelFigures>& levels);

// The name of the child's scope: one per process and release.
std::string ReleaseScopeName(std::uint64_t processId, std::uint64_t releaseNumber);
