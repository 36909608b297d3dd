// The release action over an abstract block source and caption.
#include "memory/ReleaseMemory.h"

#include <cstddef>
#include <new>

void TouchPages(std::byte* data, std::uint64_t fromOffset, std::uint64_t toOffset) noexcept {
  // volatile: the block is freed unread, so without it the compiler deletes every store.
  volatile std::byte* const bytes = data;
  ForEachPageOffset(fromOffset, toOffset, [bytes](std::uint64_t offset) {
    bytes[static_cast<std::size_t>(offset)] = std::byte{0};
  });
}

void BlockSource::Touch(const Block& block) { TouchPages(block.data, 0, block.bytes); }

std::uint64_t ReleaseByteCount(std::int32_t amountMegabytes, std::uint64_t largestBytes) {
  if (amountMegabytes < 0) throw std::bad_alloc();
  // Cannot wrap: at most 2^31 * 2^20 = 2^51.
  const std::uint64_t bytes = static_cast<std::uint64_t>(amountMegabytes) * kBytesPerMegabyte;
  if (bytes > largestBytes) throw std::bad_alloc();
  return bytes;
}

void ReleaseMemory(std::int32_t amountMegabytes, BlockSource& source, CaptionSink& caption) {
  const std::uint64_t bytes = ReleaseByteCount(amountMegabytes);
  // Read before the claim: a copy that failed after it would leave the block claimed for good.
  const std::string before = caption.Caption();
  const Block block = source.Claim(bytes);
  try {
    caption.SetCaption(kReleasingCaption);
    source.Touch(block);
  } catch (...) {
    // Nothing is left half done: the block goes back and the caption shows what it did before.
    source.Free(block);
    caption.SetCaption(before);
    throw;
  }
  source.Free(block);
  caption.SetCaption(kReleasedCaption);
}
