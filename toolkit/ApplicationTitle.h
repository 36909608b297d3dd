// The application title, which the report boxes carry, from the executable's file name.
#pragma once

#include <string>
#include <string_view>

// The application title from the executable's file name (no directory): everything before its
// first '.', the first character as it is and the rest in lower case (ASCII letters only; other
// bytes stay). "Memrelease" -> "Memrelease", "MY.TOOL.EXE" -> "My", "memrelease" -> "memrelease".
std::string ApplicationTitle(std::string_view fileName);
