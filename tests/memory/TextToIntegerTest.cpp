// Text-to-integer: the accepted forms, the range limits, and the exact failure message.
#include "memory/TextToInteger.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/Exception.h"

namespace {

// Runs TextToInteger over two tables, one of texts that must convert and one of texts that must
// throw EConvertError. The refused texts go through MessageOf, which turns either outcome into a
// string, so one comparison covers both the refusal and its wording. A new accepted or refused
// form needs only a row in its table.
struct Valid {
  const char* text;
  std::int32_t value;
};

// Decimal texts stop at the signed 32-bit range, while hexadecimal ones may fill all 32 bits and
// are read as two's complement: $80000000 gives the lowest value and $FFFFFFFF gives -1. Leading
// zeros do not count towards the length.
const Valid kValid[] = {
    {"0", 0},
    {"100", 100},
    {" 12", 12},
    {"   12", 12},
    {"+5", 5},
    {"-0", 0},
    {"-7", -7},
    {"0012", 12},
    {"00", 0},
    {"010", 10},  // no octal
    {"$10", 16},
    {"0x10", 16},
    {"0X10", 16},
    {"x10", 16},
    {"X10", 16},
    {"$aBcD", 0xABCD},
    {" $10", 16},
    {"$000000010", 16},
    {"$0000000000000000FF", 255},
    {"2147483647", 2147483647},
    {"-2147483648", -2147483647 - 1},
    {"+2147483647", 2147483647},
    {"000000000002147483647", 2147483647},
    {"$7FFFFFFF", 2147483647},
    {"$FFFFFFFF", -1},
    {"$80000000", -2147483647 - 1},
    {"0xffffffff", -1},
};

TEST(TextToIntegerTest, ConvertsValidTexts) {
  for (const Valid& c : kValid) {
    try {
      EXPECT_EQ(TextToInteger(c.text), c.value) << "text '" << c.text << "'";
    } catch (const EConvertError& e) {
      // A refused row is recorded and the loop goes on, so one run reports all the wrong rows.
      ADD_FAILURE() << "text '" << c.text << "' failed: " << e.Message();
    }
  }
}

// Every text here fails, and the message quotes it whole, blanks, format directives and an
// embedded NUL included.
const std::string_view kInvalid[] = {
    "",
    " ",
    "  ",
    "\t",
    "\t12",
    "12 ",
    "12\t",
    "1 2",
    "-",
    "+",
    "- 5",
    "--5",
    "+-5",
    "$",
    "0x",
    "x",
    "-$10",
    "+0x10",
    "-0x10",
    "$-10",
    "0x 10",
    "1E3",
    "1.5",
    "1,5",
    "$G",
    "0x1g",
    "2147483648",
    "-2147483649",
    "4294967296",
    "99999999999",
    "$100000000",
    "$FFFFFFFFF",
    "０１２",  // full-width digits
    "釋放",
    "12釋",
    "%s%n%d",
    "12%s",
    "'",
    "%s%n%x %%",
    std::string_view("1\0"
                     "2",
                     3),
};

std::string MessageOf(std::string_view text) {
  try {
    const std::int32_t value = TextToInteger(text);
    // A text accepted by mistake comes back as, say, "gave 12", which matches no expected message
    // and shows the value in the failure.
    return "gave " + std::to_string(value);
  } catch (const EConvertError& e) {
    return e.Message();
  }
}

TEST(TextToIntegerTest, RefusesInvalidTextsWithTheWholeTextInTheMessage) {
  for (const std::string_view text : kInvalid) {
    std::string expected(1, '\'');
    // Appending the string_view keeps its length, so the row with a NUL is compared as three
    // characters, not cut after the "1".
    expected.append(text).append("' is not a valid integer value");
    EXPECT_EQ(MessageOf(text), expected);
  }
  // The message as the user reads it, spelled out.
  EXPECT_EQ(MessageOf(""), "'' is not a valid integer value");
  EXPECT_EQ(MessageOf("  "), "'  ' is not a valid integer value");
  EXPECT_EQ(MessageOf("12 "), "'12 ' is not a valid integer value");
  EXPECT_EQ(MessageOf("%s%n%x %%"), "'%s%n%x %%' is not a valid integer value");
}

}  // namespace
