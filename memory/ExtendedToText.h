// Number-to-text in the general format with 15 significant digits, computed in the exact type.
#pragma once

#include <string>

#include "memory/Extended.h"

// Formats value with up to 15 significant digits: fixed notation for 0.0001 <= value < 1E15
// after rounding, scientific ("9.5367431640625E-7", "1E15") otherwise. The value is brought to
// 18 digits by one product with a power of ten, rounded to 64 bits, then rounded to an integer
// and cut to 15 digits. The value must be 0 or lie within the range of the x87 extended type,
// from 2^-16445 to just below 2^16384; all of its digits are computed in integers.
std::string ExtendedToText(Extended value, char decimalSeparator);
