// The number-to-text rule and the status arithmetic on the x87 FPU, as the program computed them
// before its exact type: the reference of the differential check.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

static_assert(std::numeric_limits<long double>::digits == 64,
              "the x87 reference needs long double to be the x87 extended type");

namespace x87 {

// value (>= 0) in the general format with 15 significant digits; the product with a power of ten
// up to 10^27 is made by the FPU at its default setting, larger powers exactly in GMP's integers,
// and the digits are laid out by the C library's %Lg: none of it in the program's own steps.
// A negative value gets a leading "-"; infinities and NaN read "INF", "-INF", "NAN".
std::string ExtendedToText(long double value, char decimalSeparator);

// bytes * (1/1024) * (1/1024) in long double, formatted, with " Mbytes".
std::string MegabyteText(std::uint64_t bytes, char decimalSeparator);

// available / total * 100 in long double: two roundings to 64 bits; total must not be 0.
long double Share(std::uint64_t total, std::uint64_t available);

}  // namespace x87
