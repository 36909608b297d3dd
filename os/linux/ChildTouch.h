// Touching a block's pages in a forked child that the kernel would kill first, so that memory
// running out during a release costs the release and no other program.
#pragma once

#include <cstdint>

#include "memory/ReleaseMemory.h"
#include "memory/ReleaseReserve.h"  // kTouchChunkBytes: how much the child touches between two readings
#include "os/linux/Headroom.h"

// Ways of making the kernel back the pages quickly; none of them changes what is stored.
struct TouchOptions {
  bool hugePages = true;  // madvise(MADV_HUGEPAGE): fault in 2 MiB at a time
  bool populate = true;   // madvise(MADV_POPULATE_WRITE) on each chunk before its stores
};

// Writes a zero byte into every page of block, lowest offset first, in a forked child that asks
// to be the OOM killer's first choice and stops early when probe reports less headroom than the
// rest of the block needs. The calling thread waits for the child. Throws std::bad_alloc when
// the child could not be started, had to stop, or was killed; the block's pages that the child
// touched are gone with it.
void TouchInChildProcess(const Block& block, const HeadroomProbe& probe, TouchOptions options = {});
