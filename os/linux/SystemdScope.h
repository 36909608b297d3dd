// Asking systemd where the release's child may be killed, and giving the child a scope of its own
// where a kill in the program's unit would make systemd stop that unit (OOMPolicy=stop or kill).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "os/linux/Headroom.h"
#include "os/linux/ReleaseUnit.h"

struct sd_bus;

// What systemd tells of the program's unit (see ReleaseUnitFacts); no systemd, no questions.
ReleaseUnitFacts AskSystemdForReleaseUnit();

// The child's place for one release. Made before the fork; Adopt moves the forked child, which
// waits meanwhile, into its scope.
class ReleaseScope {
 public:
  // Throws std::bad_alloc where the child can be killed nowhere without harm (kNowhere), or
  // where its scope is needed but systemd's figures for it cannot be read.
  explicit ReleaseScope(const HeadroomProbe& probe);
  ~ReleaseScope();
  ReleaseScope(const ReleaseScope&) = delete;
  ReleaseScope& operator=(const ReleaseScope&) = delete;

  // Whether the child goes into a scope of its own.
  bool needed() const { return bus_ != nullptr; }
  // For the child, once it is in: the scope's files to open and how many of the probe's levels
  // add its use.
  const std::string& memoryCurrentPath() const { return memoryCurrentPath_; }
  const std::string& swapCurrentPath() const { return swapCurrentPath_; }
  std::size_t levels() const { return levels_; }

  // Makes the scope with child as its only process, under limits that keep the child and the
  // unit together under each of the unit's limits, and waits until the child is in it. False
  // when that cannot be done.
  bool Adopt(pid_t child);

 private:
  sd_bus* bus_ = nullptr;
  std::string unitDirectory_;  // the program's unit's cgroup directory
  std::string ownDirectory_;   // the program's own cgroup directory (the unit's, or inside it)
  std::string slice_;
  std::string name_;
  std::string scopeCgroup_;  // the scope's cgroup path, as /proc/PID/cgroup shows it
  std::string memoryCurrentPath_;
  std::string swapCurrentPath_;
  std::size_t levels_ = 0;
};
