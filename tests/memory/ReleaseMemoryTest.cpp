// The release action over a recording block source and caption: order of the steps, the pages
// touched, and what a failure leaves behind.
#include "memory/ReleaseMemory.h"
#include "tests/support/CaptionRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs ReleaseMemory against a fake block source and a fake caption that write to one log, so a
// test can compare the whole sequence: claim, releasing caption, touch, free, final caption. Small
// blocks are backed by a real buffer whose bytes show which pages were written; for large ones
// only the page offsets are counted. Switches in the source make the claim or the touch fail, and
// the tests then check that nothing stays claimed and that the earlier caption is back. The last
// two tests exercise the page-walking helpers directly.
constexpr std::uint64_t kMiB = 1048576;

// The steps as they happened, in one log shared by the source and the caption.
using Log = std::vector<std::string>;

// Hands out a real buffer filled with 0xFF (with a spare page behind the block, to see that
// nothing is written past it), or, for blocks too big to hold, no memory at all: then Touch
// only counts the offsets it would write.
class RecordingSource : public BlockSource {
 public:
  explicit RecordingSource(Log& log) : log_(log) {}

  Block Claim(std::uint64_t bytes) override {
    // Logged before the failure switch is looked at, so a refused claim still shows up in the log.
    log_.push_back("claim " + std::to_string(bytes));
    if (failClaim) throw std::bad_alloc();
    // Null data with a nonzero size is the mark by which Touch knows that it may only count.
    if (bytes > kRealLimit) return Block{nullptr, bytes};
    // Refills the whole buffer, so zeros from an earlier claim cannot be mistaken for new ones. It
    // may also move the buffer, which leaves the data pointer of an earlier block invalid. A claim
    // of 0 bytes still gets the spare page, and so a non-null pointer.
    buffer.assign(bytes + kPageBytes, std::byte{0xFF});
    return Block{buffer.data(), bytes};
  }

  void Touch(const Block& block) override {
    log_.push_back("touch");
    if (failTouch) throw std::bad_alloc();
    // The real implementation does the writing, so the tests on small blocks examine production
    // code rather than a copy of it.
    if (block.data != nullptr) return BlockSource::Touch(block);
    ForEachPageOffset(0, block.bytes, [this](std::uint64_t offset) {
      ++countedOffsets;
      lastOffset = offset;
    });
  }

  void Free(const Block& block) noexcept override {
    log_.push_back("free " + std::to_string(block.bytes));
  }

  static constexpr std::uint64_t kRealLimit = 4 * kMiB;
  bool failClaim = false;
  bool failTouch = false;
  std::vector<std::byte> buffer;
  std::uint64_t countedOffsets = 0;
  std::uint64_t lastOffset = 0;

 private:
  // A reference, so the log must outlive the source.
  Log& log_;
};

// The offsets of the bytes that the touch set to zero.
std::vector<std::uint64_t> ZeroOffsets(const std::vector<std::byte>& buffer) {
  std::vector<std::uint64_t> offsets;
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    // A byte has to be 0 or still 0xFF; any other value is reported as a stray write.
    if (buffer[i] == std::byte{0})
      offsets.push_back(i);
    else
      EXPECT_EQ(buffer[i], std::byte{0xFF}) << "offset " << i;
  }
  return offsets;
}

class ReleaseMemoryTest : public testing::Test {
 protected:
  // Declared before the source and the caption, which both refer to it: members are constructed in
  // this order and destroyed in reverse.
  Log log;
  RecordingSource source{log};
  CaptionRecorder caption{"Form1", &log};
};

TEST_F(ReleaseMemoryTest, OneMegabyteTouchesEveryPageInOrder) {
  ReleaseMemory(1, source, caption);
  EXPECT_EQ(log, (Log{"claim 1048576", std::string("caption ") + kReleasingCaption, "touch",
                      "free 1048576", std::string("caption ") + kReleasedCaption}));
  const std::vector<std::uint64_t> zeros = ZeroOffsets(source.buffer);
  // 1048576 / 4096 = 256 pages. ASSERT, because zeros.back() below needs a non-empty vector.
  ASSERT_EQ(zeros.size(), 256u);
  for (std::size_t i = 0; i < zeros.size(); ++i) EXPECT_EQ(zeros[i], i * kPageBytes);
  EXPECT_EQ(zeros.back(), 1044480u);
}

TEST_F(ReleaseMemoryTest, ZeroMegabytesClaimsAndFreesAndWritesNothing) {
  ReleaseMemory(0, source, caption);
  EXPECT_EQ(log, (Log{"claim 0", std::string("caption ") + kReleasingCaption, "touch", "free 0",
                      std::string("caption ") + kReleasedCaption}));
  EXPECT_TRUE(ZeroOffsets(source.buffer).empty());
}

TEST_F(ReleaseMemoryTest, TwoActionsInARowShowBothCaptionsAgain) {
  ReleaseMemory(0, source, caption);
  log.clear();
  ReleaseMemory(0, source, caption);
  // Of the five log entries of one action, index 1 is the releasing caption and index 4 the final
  // one.
  EXPECT_EQ(log.at(1), std::string("caption ") + kReleasingCaption);
  EXPECT_EQ(log.at(4), std::string("caption ") + kReleasedCaption);
}

TEST_F(ReleaseMemoryTest, LargestAmountBelow2GiBTouchesEveryPage) {
  ReleaseMemory(2047, source, caption);
  EXPECT_EQ(log.front(), "claim 2146435072");
  // 2047 MiB at 256 pages each make 524032 offsets, and the last lies one page before the end.
  EXPECT_EQ(source.countedOffsets, 524032u);
  EXPECT_EQ(source.lastOffset, 2146435072u - kPageBytes);
  EXPECT_EQ(caption.Caption(), kReleasedCaption);
}

// The byte count's limit is the largest pointer difference of the build: the rows of both widths
// are checked on every build through ReleaseByteCount's limit, and the rows of this build's width
// through the release itself, which claims the count or refuses the amount before any claim.
TEST(ReleaseByteCountTest, EachWidthTakesTheAmountsWhoseBytesItsPointerDifferencesHold) {
  constexpr std::uint64_t k32Bit = 2147483647;           // 2^31-1
  constexpr std::uint64_t k64Bit = 9223372036854775807;  // 2^63-1
  constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
  constexpr std::uint64_t kRefused = 0;
  const struct {
    std::uint64_t largestBytes;
    std::int32_t amount;
    std::uint64_t bytes;  // kRefused: std::bad_alloc, nothing claimed
  } rows[] = {
      {k32Bit, 2047, 2146435072}, {k32Bit, 2048, kRefused},          {k32Bit, 4096, kRefused},
      {k32Bit, kMost, kRefused},  {k64Bit, 2047, 2146435072},        {k64Bit, 2048, 2147483648},
      {k64Bit, 4096, 4294967296}, {k64Bit, kMost, 2251799812636672},
  };
  EXPECT_EQ(kLargestBlockBytes, sizeof(void*) == 4 ? k32Bit : k64Bit);
  constexpr std::uint64_t kTouchedHere = 4294967296;  // larger blocks: claim refused, no touch
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.amount << " MB within " << row.largestBytes);
    if (row.bytes == kRefused) {
      EXPECT_THROW(ReleaseByteCount(row.amount, row.largestBytes), std::bad_alloc);
    } else {
      EXPECT_EQ(ReleaseByteCount(row.amount, row.largestBytes), row.bytes);
    }
    if (row.largestBytes != kLargestBlockBytes) continue;  // the other width: checked above

    Log log;
    RecordingSource source{log};
    CaptionRecorder caption{"Form1", &log};
    source.failClaim = row.bytes > kTouchedHere;
    if (row.bytes == kRefused || source.failClaim) {
      EXPECT_THROW(ReleaseMemory(row.amount, source, caption), std::bad_alloc);
      EXPECT_EQ(log, row.bytes == kRefused ? Log{} : Log{"claim " + std::to_string(row.bytes)});
      EXPECT_EQ(caption.Caption(), "Form1");
    } else {
      // The offsets are 64-bit: 4 GiB is touched to its last page without wrapping.
      ReleaseMemory(row.amount, source, caption);
      EXPECT_EQ(log.front(), "claim " + std::to_string(row.bytes));
      EXPECT_EQ(source.countedOffsets, row.bytes / kPageBytes);
      EXPECT_EQ(source.lastOffset, row.bytes - kPageBytes);
      EXPECT_EQ(caption.Caption(), kReleasedCaption);
    }
  }
}

TEST_F(ReleaseMemoryTest, NegativeAmountIsRefusedBeforeAnyClaim) {
  // The byte count is unsigned, so a negative amount has to be caught before the conversion makes
  // it huge.
  for (std::int32_t amount : {-1, -2048, std::numeric_limits<std::int32_t>::min()}) {
    EXPECT_THROW(ReleaseMemory(amount, source, caption), std::bad_alloc) << amount;
  }
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(caption.Caption(), "Form1");
}

TEST_F(ReleaseMemoryTest, RefusedClaimLeavesTheCaption) {
  source.failClaim = true;
  EXPECT_THROW(ReleaseMemory(2047, source, caption), std::bad_alloc);
  EXPECT_EQ(log, (Log{"claim 2146435072"}));
  EXPECT_EQ(caption.Caption(), "Form1");
}

TEST_F(ReleaseMemoryTest, CaptionThatCannotBeReadStopsTheActionBeforeTheClaim) {
  // Reading the caption copies it; should that fail, no block may be left claimed.
  class UnreadableCaption : public CaptionRecorder {
   public:
    using CaptionRecorder::CaptionRecorder;
    std::string Caption() const override { throw std::bad_alloc(); }
  } unreadable{"Form1", &log};
  EXPECT_THROW(ReleaseMemory(1, source, unreadable), std::bad_alloc);
  // An empty log proves the order: the old caption is read before the block is claimed.
  EXPECT_TRUE(log.empty());
}

TEST_F(ReleaseMemoryTest, FailedTouchFreesTheBlockAndRestoresTheCaption) {
  caption.SetCaption(kReleasedCaption);  // left by an earlier action
  // Setting the caption was logged too; clearing keeps only the steps of the action under test.
  log.clear();
  source.failTouch = true;
  EXPECT_THROW(ReleaseMemory(3, source, caption), std::bad_alloc);
  // The last entry is the restored old caption, not a report of success: it merely has the same
  // text because of the setup above.
  EXPECT_EQ(log, (Log{"claim 3145728", std::string("caption ") + kReleasingCaption, "touch",
                      "free 3145728", std::string("caption ") + kReleasedCaption}));
  EXPECT_EQ(caption.Caption(), kReleasedCaption);
}

TEST(TouchPagesTest, WritesOnlyAtPageMultiplesInsideTheRange) {
  std::vector<std::byte> buffer(5 * kPageBytes, std::byte{0xFF});
  // The end is exclusive: 3 * 4096 + 1 = 12289 just takes in the page start at 12288. Offset 0
  // lies before the range and 16384 after it, so both must keep their 0xFF.
  TouchPages(buffer.data(), kPageBytes, 3 * kPageBytes + 1);
  EXPECT_EQ(ZeroOffsets(buffer), (std::vector<std::uint64_t>{4096, 8192, 12288}));
}

TEST(ForEachPageOffsetTest, VisitsEveryPageStartFromTheLowest) {
  // A partly covered page counts as soon as its first byte is in the range: up to 4096 gives one
  // offset, up to 4097 gives two.
  const struct {
    std::uint64_t from, to;
    std::vector<std::uint64_t> offsets;
  } cases[] = {
      {0, 0, {}}, {0, 1, {0}}, {0, 4096, {0}}, {0, 4097, {0, 4096}}, {4096, 12288, {4096, 8192}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint64_t> offsets;
    ForEachPageOffset(c.from, c.to, [&](std::uint64_t offset) { offsets.push_back(offset); });
    EXPECT_EQ(offsets, c.offsets) << c.from << ".." << c.to;
  }
}

}  // namespace
