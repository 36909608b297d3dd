// Number-to-text in the general format with 15 significant digits, computed in 80-bit extended.
#pragma once

#include <limits>
#include <string>

static_assert(std::numeric_limits<long double>::digits == 64,
              "ExtendedToText needs the x87 extended type with a 64-bit significand");

// Formats value (>= 0) with up to 15 significant digits: fixed notation for
// 0.0001 <= value < 1E15 after rounding, scientific ("9.5367431640625E-7", "1E15") otherwise.
// Follows the rule over the whole extended range, subnormals included. The product with an
// exact power of ten relies on the FPU's default setting (to nearest, 64-bit precision), which
// the program never changes; every other rounding step is done in integers.
// A negative value gets a leading "-"; infinities and NaN read "INF", "-INF", "NAN".
std::string ExtendedToText(long double value, char decimalSeparator);
