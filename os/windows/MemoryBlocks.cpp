// The block source on Windows: blocks committed with VirtualAlloc and released with VirtualFree,
// within a reserve of the commit limit's headroom that the claim leaves and the touch watches.
#include "os/MemoryBlocks.h"

#include "os/windows/WindowsApi.h"

// The psapi.dll entry, which Windows Vista has too (kernel32's K32GetPerformanceInfo came with 7).
#define PSAPI_VERSION 1
#include <psapi.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include "memory/ReleaseReserve.h"

namespace {

// The commit limit and what is left of it, as GlobalMemoryStatusEx's ullTotalPageFile and
// ullAvailPageFile give them. Read through GetPerformanceInfo, which asks the system each time:
// wine's GlobalMemoryStatusEx hands out the same figures for a second, in which a release
// touches more than a gigabyte. A status that cannot be read leaves no headroom.
CommitStatus ReadCommitStatus() {
  PERFORMANCE_INFORMATION info{};
  info.cb = sizeof info;
  if (!::GetPerformanceInfo(&info, sizeof info)) return CommitStatus{};
  return CommitStatus{
      .limitBytes = SaturatingMultiply(info.CommitLimit, info.PageSize),
      .headroomBytes =
          SaturatingMultiply(SaturatingSubtract(info.CommitLimit, info.CommitTotal), info.PageSize),
  };
}

// Committing charges the whole block against the system's commit limit (RAM plus page files) up
// front, so the block is claimed only where it leaves the reserve to the other programs, whose
// allocations would fail at the limit; under wine the block is ordinary Linux memory, which the
// kernel overcommits, and the limit is RAM and swap, so there the same rule keeps the
// out-of-memory killer away. The committed pages get physical memory only at their first write,
// and VirtualAlloc fills nothing.
class VirtualBlockSource final : public BlockSource {
 public:
  Block Claim(std::uint64_t bytes) override {
    if (bytes == 0) return Block{};  // VirtualAlloc refuses a size of 0; nothing to claim.
    if (bytes > std::numeric_limits<SIZE_T>::max()) throw std::bad_alloc();
    if (!CommitClaimFits(bytes, ReadCommitStatus())) throw std::bad_alloc();
    void* const data = ::VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_RESERVE | MEM_COMMIT,
                                      PAGE_READWRITE);
    if (data == nullptr) throw std::bad_alloc();
    return Block{static_cast<std::byte*>(data), bytes};
  }

  // Stops (std::bad_alloc) when other programs have grown into the reserve meanwhile; the release
  // then frees the block at once.
  void Touch(const Block& block) override {
    TouchWithinCommitReserve(block, kTouchChunkBytes, ReadCommitStatus);
  }

  void Free(const Block& block) noexcept override {
    // MEM_RELEASE decommits and unreserves at once: the pages go back to the system now.
    if (block.data != nullptr) ::VirtualFree(block.data, 0, MEM_RELEASE);
  }
};

}  // namespace

BlockSource& SystemBlockSource() {
  static VirtualBlockSource source;
  return source;
}
