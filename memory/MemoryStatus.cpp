// The three texts of the memory status display, computed in the extended type.
#include "memory/MemoryStatus.h"

#include "base/Exception.h"
#include "memory/ExtendedToText.h"

namespace {

// count / 1048576 as count * (1/1024) * (1/1024): both steps are exact in the extended type,
// which holds every 64-bit count without rounding.
std::string MegabyteText(std::uint64_t bytes, char decimalSeparator) {
  constexpr long double kOneOver1024 = 1.0L / 1024.0L;
  const long double megabytes = static_cast<long double>(bytes) * kOneOver1024 * kOneOver1024;
  return ExtendedToText(megabytes, decimalSeparator) + " Mbytes";
}

}  // namespace

MemoryStatusTexts::MemoryStatusTexts(PhysicalMemory memory, char decimalSeparator)
    : memory_(memory),
      decimalSeparator_(decimalSeparator),
      total_(MegabyteText(memory.totalBytes, decimalSeparator)),
      available_(MegabyteText(memory.availableBytes, decimalSeparator)) {}

std::string MemoryStatusTexts::Share() const {
  // A total of 0 is refused before dividing, with the exception the floating-point unit would
  // raise, so that the process's trap settings play no part.
  if (memory_.totalBytes == 0) {
    if (memory_.availableBytes == 0) throw EInvalidOp("Invalid floating point operation");
    throw EZeroDivide("Floating point division by zero");
  }
  // Two roundings to 64 bits, in this order: the quotient, then the product with 100.
  const long double quotient = static_cast<long double>(memory_.availableBytes) /
                               static_cast<long double>(memory_.totalBytes);
  const long double percent = quotient * 100.0L;
  return ExtendedToText(percent, decimalSeparator_) + " %";
}
