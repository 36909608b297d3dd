// Number-to-text in the general format with 15 significant digits, computed in 80-bit extended.
#pragma once

#include <limits>
#include <string>

static_assert(std::numeric_limits<long double>::digits == 64,
              "ExtendedToText needs the x87 extended type with a 64-bit significand");

// Formats value (>= 0) with up to 15 significant digits: fixed notation for
// 0.0001 <= value < 1E15 after rounding, scientific ("9.5367431640625E-7", "1E15") otherwise.
std::string ExtendedToText(long double value, char decimalSeparator);
