// The three status texts from two byte counts: megabytes, share in percent, total of 0.
#include "memory/MemoryStatus.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/Exception.h"

namespace {

// Checks the texts that FormatMemoryStatus makes from a total and an available byte count. The
// table drives one parameterized test for nonzero totals, and a separate test repeats a row with a
// comma as separator. A total of 0 has its own helper, because there the two megabyte texts must
// still be readable while Share() throws, with an exception type that depends on the available
// count.
struct Row {
  std::uint64_t total;
  // May exceed the total: 150 of 100 bytes must give 150 %, not a clamped 100 %.
  std::uint64_t available;
  const char* totalText;
  const char* availableText;
  const char* shareText;
};

// A megabyte is 1048576 bytes, so 536330240 bytes give 511.484375. The row of 105 and 104 bytes
// straddles the switch of layout: 0.0001 megabytes are 104.8576 bytes, so 105 stays in fixed
// layout and 104 turns scientific. Its share, 99.0476190476190 at 15 digits, loses the final zero.
const Row kRows[] = {
    {536330240, 123456789, "511.484375 Mbytes", "117.737568855286 Mbytes", "23.0188006926479 %"},
    {536330240, 536330240, "511.484375 Mbytes", "511.484375 Mbytes", "100 %"},
    {2147483648, 0, "2048 Mbytes", "0 Mbytes", "0 %"},
    {4294967295, 1, "4095.99999904633 Mbytes", "9.5367431640625E-7 Mbytes", "2.3283064370808E-8 %"},
    {3, 2, "2.86102294921875E-6 Mbytes", "1.9073486328125E-6 Mbytes", "66.6666666666667 %"},
    {3, 1, "2.86102294921875E-6 Mbytes", "9.5367431640625E-7 Mbytes", "33.3333333333333 %"},
    {105, 104, "0.000100135803222656 Mbytes", "9.918212890625E-5 Mbytes", "99.047619047619 %"},
    {1048575, 1048575, "0.999999046325684 Mbytes", "0.999999046325684 Mbytes", "100 %"},
    // The share's 18 digits end in ...4500; the cut to 15 digits rounds that up.
    {1529017890, 1237223504, "1458.18509101868 Mbytes", "1179.90827941895 Mbytes",
     "80.9162215884865 %"},
    // Double arithmetic would end this share in ...615.
    {1640016326, 595705309, "1564.04144859314 Mbytes", "568.108853340149 Mbytes",
     "36.3231328588616 %"},
    {100, 150, "9.5367431640625E-5 Mbytes", "0.000143051147460938 Mbytes", "150 %"},
    // Figures beyond 32 bits are shown as they are, not wrapped or clamped.
    {25769803776, 8589934592, "24576 Mbytes", "8192 Mbytes", "33.3333333333333 %"},
    {4294967296, 4294967296, "4096 Mbytes", "4096 Mbytes", "100 %"},
    {5368709121, 4294967297, "5120.00000095367 Mbytes", "4096.00000095367 Mbytes",
     "80.0000000037253 %"},
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the row when a test
// fails, so it must stay in the namespace of Row.
void PrintTo(const Row& row, std::ostream* os) { *os << row.total << " / " << row.available; }

class MemoryStatusTest : public testing::TestWithParam<Row> {};

TEST_P(MemoryStatusTest, GivesTheThreeTexts) {
  const Row& row = GetParam();
  // Total first, then available: both are plain integers, so swapping them would still compile.
  const MemoryStatusTexts texts = FormatMemoryStatus({row.total, row.available}, '.');
  EXPECT_EQ(texts.Total(), row.totalText);
  EXPECT_EQ(texts.Available(), row.availableText);
  EXPECT_EQ(texts.Share(), row.shareText);
}

INSTANTIATE_TEST_SUITE_P(Figures, MemoryStatusTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) {
                           // Test names must be unique and may hold only letters, digits and
                           // underscores. Rows may share a total, so the available count is part
                           // of the name; a row repeating both numbers would clash.
                           return "total_" + std::to_string(info.param.total) + "_available_" +
                                  std::to_string(info.param.available);
                         });

TEST(MemoryStatusSeparatorTest, CommaSeparatorInAllThreeTexts) {
  const MemoryStatusTexts texts = FormatMemoryStatus({536330240, 123456789}, ',');
  EXPECT_EQ(texts.Total(), "511,484375 Mbytes");
  EXPECT_EQ(texts.Available(), "117,737568855286 Mbytes");
  EXPECT_EQ(texts.Share(), "23,0188006926479 %");
}

// E is the exception type expected from Share(). An exception of an unrelated type passes the
// handler and fails the test as uncaught.
template <class E>
void ExpectShareFails(std::uint64_t available, const char* availableText, const char* message) {
  // Outside the try block on purpose: formatting itself must not throw for a total of 0.
  const MemoryStatusTexts texts = FormatMemoryStatus({0, available}, '.');
  // The two megabyte texts are there before the share fails.
  EXPECT_EQ(texts.Total(), "0 Mbytes");
  EXPECT_EQ(texts.Available(), availableText);
  try {
    (void)texts.Share();
    // Reached only when Share() returns; without it a missing exception would pass unnoticed.
    ADD_FAILURE() << "no exception for a total of 0";
  } catch (const E& e) {
    EXPECT_EQ(e.Message(), message);
  }
}

// 0 / 0 has no defined result, which floating point arithmetic treats differently from a nonzero
// number divided by 0.
TEST(MemoryStatusZeroTotalTest, NothingAvailableIsAnInvalidOperation) {
  ExpectShareFails<EInvalidOp>(0, "0 Mbytes", "Invalid floating point operation");
}

TEST(MemoryStatusZeroTotalTest, SomethingAvailableIsADivisionByZero) {
  ExpectShareFails<EZeroDivide>(5, "4.76837158203125E-6 Mbytes", "Floating point division by zero");
}

}  // namespace
