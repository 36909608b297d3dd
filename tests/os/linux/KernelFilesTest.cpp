// The kernel files' decimal numbers: how many characters they take, and saturation at 64 bits.
#include "os/linux/KernelFiles.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct DecimalCase {
  const char* name;
  std::string_view text;
  std::size_t taken;
  std::uint64_t value;  // what value reads afterwards; it starts as 7
};

const DecimalCase kDecimalCases[] = {
    {"empty", "", 0, 7},
    {"no digit first", "max\n", 0, 7},
    {"blank first", " 12", 0, 7},
    {"zero", "0\n", 1, 0},
    {"digits up to a line end", "123456\n", 6, 123456},
    {"digits up to a letter", "4096kB", 4, 4096},
    {"largest 64-bit value", "18446744073709551615", 20, kSaturatedBytes},
    {"one past 64 bits saturates", "18446744073709551616", 20, kSaturatedBytes},
    {"many digits saturate", "99999999999999999999999999 kB", 26, kSaturatedBytes},
    {"cgroup v1 no limit", "9223372036854771712\n", 19, 9223372036854771712ULL},
};

TEST(KernelFilesTest, ParseLeadingDecimal) {
  for (const DecimalCase& c : kDecimalCases) {
    std::uint64_t value = 7;
    EXPECT_EQ(ParseLeadingDecimal(c.text, value), c.taken) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
}

}  // namespace
