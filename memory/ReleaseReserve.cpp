// The reserve a release leaves, and the rule of the Windows commit limit.
#include "memory/ReleaseReserve.h"

#include <algorithm>
#include <new>

std::uint64_t ReserveBytes(std::uint64_t limitBytes) noexcept {
  // What stays free of a limit:
  // - 32 MiB: the headroom is read again once per 32 MiB chunk, so up to one chunk is touched on
  //   the word of the last reading (on Windows the block is charged to the commit limit whole at
  //   the claim, and the chunk's time is what other programs have to grow unseen);
  // - 32 MiB for what the system needs beside the block's own pages (the block's page tables,
  //   1/512 of it: 4 MiB for 2 GiB) and for other programs growing between two readings;
  // - 1/64 of the limit, because the figures are estimates: Linux's MemAvailable and wine's free
  //   memory count the whole reclaimable page cache as free although part of it is the code of
  //   running programs, a cgroup's usage is counted in per-CPU batches, and the Windows commit
  //   limit moves as the page file grows and shrinks. 384 MiB on 24 GiB, 8 MiB on 512 MiB.
  // The kernel's own watermark reserve (min_free_kbytes) is already left out of MemAvailable.
  return SaturatingAdd(64 * kBytesPerMegabyte, limitBytes / 64);
}

bool CommitClaimFits(std::uint64_t bytes, const CommitStatus& status) noexcept {
  return bytes <= SaturatingSubtract(status.headroomBytes, ReserveBytes(status.limitBytes));
}

void TouchWithinCommitReserve(const Block& block, std::uint64_t chunkBytes,
                              const std::function<CommitStatus()>& readStatus) {
  // One rule for Windows and wine: on Windows the claim charged the whole block, so the headroom
  // falls only as other programs commit; under wine the block is charged page by page as it is
  // touched, and the claim's check left room for all of it. Either way a headroom below the
  // reserve means that others have grown into it.
  for (std::uint64_t from = 0; from < block.bytes;) {
    const CommitStatus status = readStatus();
    if (status.headroomBytes < ReserveBytes(status.limitBytes)) throw std::bad_alloc();
    const std::uint64_t to = std::min(block.bytes, from + chunkBytes);
    TouchPages(block.data, from, to);
    from = to;
  }
}
