// The three texts of the memory status display, from the physical memory figures.
#pragma once

#include <string>

#include "memory/PhysicalMemory.h"

// The texts of one reading. The share is computed on request so that a caller can show the
// two megabyte texts before the share fails for a total of 0.
class MemoryStatusTexts {
 public:
  MemoryStatusTexts(PhysicalMemory memory, char decimalSeparator);

  const std::string& Total() const { return total_; }          // "511.484375 Mbytes"
  const std::string& Available() const { return available_; }  // "117.737568855286 Mbytes"
  // "23.0188006926479 %"; throws EZeroDivide (available > 0) or EInvalidOp (available 0)
  // when the total is 0.
  std::string Share() const;

 private:
  PhysicalMemory memory_;
  char decimalSeparator_;
  std::string total_;
  std::string available_;
};

inline MemoryStatusTexts FormatMemoryStatus(PhysicalMemory memory, char decimalSeparator) {
  return MemoryStatusTexts(memory, decimalSeparator);
}
