// The exception report's texts: the fixed messages and the full-stop rule.
#pragma once

#include <string>
#include <string_view>

// The message of every exception whose type is not of the Exception family.
inline constexpr char kForeignExceptionText[] = "External exception EEFFACE";

// The message that the start-up shows when the system has no timer left.
inline constexpr char kNoTimerText[] = "Not enough timers available";

// The exception report's text: a full stop is appended when the text is not empty and its last
// byte is above '.' (0x2E). Every byte of a UTF-8 character outside ASCII is above it, so a text
// ending in a Chinese character gets the full stop; "!", ")" and "." do not.
std::string WithFullStop(std::string_view text);
