// The release's blocks on Linux: mapped and unmapped directly, touched in a child process that
// only the release can lose.
#include "os/MemoryBlocks.h"

#include <sys/mman.h>

#include <cstddef>
#include <limits>
#include <new>
#include <optional>

#include "os/linux/ChildTouch.h"
#include "os/linux/Headroom.h"

namespace {

class SystemSource final : public BlockSource {
 public:
  Block Claim(std::uint64_t bytes) override {
    // mmap cannot map 0 bytes; an empty block needs no memory.
    if (bytes == 0) return Block{};
    if (bytes > std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
    // Linux hands out more than it can back and kills a program when the pages are written, so
    // what the machine (or the process's cgroup) cannot back is refused here. The same files
    // serve the child's readings while it touches this block.
    probe_.emplace();
    if (bytes > probe_->HeadroomBytes()) {
      probe_.reset();
      throw std::bad_alloc();
    }
    // Straight from the kernel rather than malloc: glibc keeps freed blocks below 32 MiB in its
    // heap, and their pages would not go back. Nothing is written here.
    void* const data = ::mmap(nullptr, static_cast<std::size_t>(bytes), PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) {
      probe_.reset();
      throw std::bad_alloc();
    }
    return Block{static_cast<std::byte*>(data), bytes};
  }

  void Touch(const Block& block) override {
    if (block.bytes == 0) return;
    TouchInChildProcess(block, *probe_);
  }

  void Free(const Block& block) noexcept override {
    if (block.bytes != 0) ::munmap(block.data, static_cast<std::size_t>(block.bytes));
    probe_.reset();
  }

 private:
  // The files the headroom is read from, opened by Claim and closed by Free: a release looks the
  // process's cgroups up once.
  std::optional<HeadroomProbe> probe_;
};

}  // namespace

BlockSource& SystemBlockSource() {
  static SystemSource source;
  return source;
}
