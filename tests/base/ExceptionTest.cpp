// The exception family carries its message and is caught as Exception or std::exception.
#include "base/Exception.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Throws each listed kind, catches it through the base reference and compares the text seen
// through Message() and what(); a kind not derived from Exception would escape the handler and
// fail the test.
template <class E>
void ExpectCarriesMessage(const std::string& message) {
  try {
    throw E(message);
  } catch (const Exception& caught) {
    EXPECT_EQ(caught.Message(), message);
    EXPECT_STREQ(static_cast<const std::exception&>(caught).what(), message.c_str());
    // Null for a derived kind if it had been sliced to a plain Exception.
    EXPECT_NE(dynamic_cast<const E*>(&caught), nullptr);
  }
}

TEST(ExceptionTest, EveryKindCarriesItsMessage) {
  ExpectCarriesMessage<Exception>("");
  ExpectCarriesMessage<EConvertError>("'abc' is not a valid integer value");
  ExpectCarriesMessage<EZeroDivide>("Floating point division by zero");
  ExpectCarriesMessage<EInvalidOp>("Invalid floating point operation");
  ExpectCarriesMessage<EExternalException>("External exception EEFFACE");
  ExpectCarriesMessage<EOutOfResources>("Not enough timers available");
}

}  // namespace
