// The block source on Windows: blocks committed with VirtualAlloc and released with VirtualFree.
#include "os/MemoryBlocks.h"

#include "os/windows/WindowsApi.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

namespace {

// Under wine the committed block is ordinary Linux memory, which the kernel overcommits: touching
// more than the machine has free would have its out-of-memory killer end some program. There the
// commit limit is kept here instead: what the system reports as available (RAM and swap), less
// a reserve of 64 MiB and 1/64 of the RAM for the estimate's error and for other programs.
bool RunningUnderWine() {
  static const bool wine =
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

bool FitsUnderWine(std::uint64_t bytes) {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!::GlobalMemoryStatusEx(&status)) return false;
  const std::uint64_t reserve = (std::uint64_t{64} << 20) + status.ullTotalPhys / 64;
  return status.ullAvailPageFile > reserve && bytes <= status.ullAvailPageFile - reserve;
}

// Committing charges the whole block against the system's commit limit (RAM plus page file) up
// front, so a block that cannot be backed is refused here and never fails later while touched;
// Windows has no out-of-memory killer that another program could fall victim to. The committed
// pages get physical memory only at their first write, and VirtualAlloc fills nothing.
class VirtualBlockSource final : public BlockSource {
 public:
  Block Claim(std::uint64_t bytes) override {
    if (bytes == 0) return Block{};  // VirtualAlloc refuses a size of 0; nothing to claim.
    if (bytes > std::numeric_limits<SIZE_T>::max()) throw std::bad_alloc();
    if (RunningUnderWine() && !FitsUnderWine(bytes)) throw std::bad_alloc();
    void* const data = ::VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_RESERVE | MEM_COMMIT,
                                      PAGE_READWRITE);
    if (data == nullptr) throw std::bad_alloc();
    return Block{static_cast<std::byte*>(data), bytes};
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
