// The three texts of the memory status display, computed in the exact extended type.
#include "memory/MemoryStatus.h"

#include "base/Exception.h"
#include "memory/Extended.h"
#include "memory/ExtendedToText.h"

namespace {

// count / 1048576, that is count * (1/1024) * (1/1024): every 64-bit count is exact in the type
// and both factors are powers of two, so the result is the count with its exponent lowered by 20.
std::string MegabyteText(std::uint64_t bytes, char decimalSeparator) {
  const Extended megabytes = Extended(bytes).TimesPowerOfTwo(-20);
  return ExtendedToText(megabytes, decimalSeparator) + " Mbytes";
}

}  // namespace

MemoryStatusTexts::MemoryStatusTexts(PhysicalMemory memory, char decimalSeparator)
    : memory_(memory),
      decimalSeparator_(decimalSeparator),
      total_(MegabyteText(memory.totalBytes, decimalSeparator)),
      available_(MegabyteText(memory.availableBytes, decimalSeparator)) {}

std::string MemoryStatusTexts::Share() const {
  // A total of 0 is refused before dividing, with the exception the x87 FPU raises for it:
  // 0 / 0 is an invalid operation, anything else over 0 a division by zero.
  if (memory_.totalBytes == 0) {
    if (memory_.availableBytes == 0) throw EInvalidOp("Invalid floating point operation");
    throw EZeroDivide("Floating point division by zero");
  }
  // Two roundings to 64 bits, in this order: the quotient, then the product with 100.
  const Extended quotient = Extended(memory_.availableBytes) / Extended(memory_.totalBytes);
  const Extended percent = quotient * Extended(100);
  return ExtendedToText(percent, decimalSeparator_) + " %";
}
