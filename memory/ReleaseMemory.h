// The release action: claim a block, touch every page, free it, report in the caption.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "memory/ByteCounts.h"

constexpr std::size_t kPageBytes = 4096;

inline constexpr char kReleasingCaption[] = "記憶體釋放中…";
inline constexpr char kReleasedCaption[] = "記憶體釋完成!!";

// A claimed block: `bytes` bytes at `data` (data may be null when bytes is 0).
struct Block {
  std::byte* data = nullptr;
  std::uint64_t bytes = 0;
};

// Calls store(offset) for every multiple of kPageBytes in [fromOffset, toOffset), lowest first.
template <class Store>
inline void ForEachPageOffset(std::uint64_t fromOffset, std::uint64_t toOffset, Store&& store) {
  for (std::uint64_t offset = fromOffset; offset < toOffset; offset += kPageBytes) store(offset);
}

// Writes a zero byte at every multiple of kPageBytes in [fromOffset, toOffset) of data.
void TouchPages(std::byte* data, std::uint64_t fromOffset, std::uint64_t toOffset) noexcept;

// Where the block comes from. Claim either returns a block of exactly `bytes` bytes that
// nothing has filled, or throws std::bad_alloc having claimed nothing.
class BlockSource {
 public:
  virtual ~BlockSource() = default;
  virtual Block Claim(std::uint64_t bytes) = 0;
  // Writes a zero byte into every page of the block, lowest offset first. The default does it
  // here with TouchPages; a source may run it elsewhere. Throws std::bad_alloc when it had to
  // stop before the end because the memory could not be backed.
  virtual void Touch(const Block& block);
  // Gives the block's pages back to the system at once.
  virtual void Free(const Block& block) noexcept = 0;
};

// The window caption that reports the action.
class CaptionSink {
 public:
  virtual ~CaptionSink() = default;
  virtual std::string Caption() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;
};

// The most bytes a block may have on this build: the largest pointer difference, so that every
// offset into the block is one. 2^31-1 on a 32-bit build (the amounts 0 to 2047 fit, 2048 does
// not), 2^63-1 on a 64-bit one (every amount fits).
inline constexpr std::uint64_t kLargestBlockBytes = PTRDIFF_MAX;

// amountMegabytes * 1048576, or std::bad_alloc for a negative amount or one whose bytes exceed
// largestBytes.
std::uint64_t ReleaseByteCount(std::int32_t amountMegabytes,
                               std::uint64_t largestBytes = kLargestBlockBytes);

// Claim, caption "記憶體釋放中…", touch, free, caption "記憶體釋完成!!". A failed claim leaves the
// caption as it was; a touch that had to stop frees the block, puts the caption back and rethrows.
void ReleaseMemory(std::int32_t amountMegabytes, BlockSource& source, CaptionSink& caption);
