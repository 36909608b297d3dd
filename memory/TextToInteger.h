// Text-to-integer conversion: decimal with an optional sign, or hexadecimal ($, x, 0x).
#pragma once

#include <cstdint>
#include <string_view>

// Converts the whole text; throws EConvertError "'<text>' is not a valid integer value".
std::int32_t TextToInteger(std::string_view text);
