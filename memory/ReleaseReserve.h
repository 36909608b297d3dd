// What a release leaves of the memory that the system can back, on every system: the reserve
// that scales with the machine, how much is touched between two readings, and the rule of the
// Windows commit limit (the Linux figures, from /proc and the cgroups, are read by os/linux).
#pragma once

#include <cstdint>
#include <functional>

#include "memory/ByteCounts.h"
#include "memory/ReleaseMemory.h"

// How much a release touches between two readings of the headroom.
inline constexpr std::uint64_t kTouchChunkBytes = 32 * kBytesPerMegabyte;

// What a limit of limitBytes (the machine's memory, a cgroup's limit, the commit limit) keeps back
// from a release: see the definition for the reasoning.
std::uint64_t ReserveBytes(std::uint64_t limitBytes) noexcept;

// The commit limit as Windows reports it: every committed page must be backed by RAM or a page
// file, so no program can commit beyond it, and a program's allocation fails once the others
// have committed it all. Under wine the limit is RAM and swap, and the headroom what of both
// is free.
struct CommitStatus {
  std::uint64_t limitBytes = 0;     // the commit limit: RAM and page files
  std::uint64_t headroomBytes = 0;  // what may still be committed: the limit less the commit charge
};

// Whether a block of `bytes` may be committed: it leaves ReserveBytes of the limit free.
bool CommitClaimFits(std::uint64_t bytes, const CommitStatus& status) noexcept;

// Writes a zero byte into every page of block, lowest offset first, chunkBytes at a time (a
// multiple of kPageBytes), reading the status before each chunk. Throws std::bad_alloc, the rest
// untouched, once the headroom is below the reserve: other programs have grown since the claim,
// and the block is what stands between them and a failed allocation.
void TouchWithinCommitReserve(const Block& block, std::uint64_t chunkBytes,
                              const std::function<CommitStatus()>& readStatus);
