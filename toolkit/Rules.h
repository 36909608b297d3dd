// The toolkit's rules that are not about drawing: texts, sizes and scaling, as pure functions.
#pragma once

#include <string>
#include <string_view>

#include "toolkit/Types.h"

// The message of every exception whose type is not of the Exception family.
inline constexpr char kForeignExceptionText[] = "External exception EEFFACE";

// The message that the start-up shows when the system has no timer left.
inline constexpr char kNoTimerText[] = "Not enough timers available";

// The exception report's text: a full stop is appended when the text is not empty and its last
// byte is above '.' (0x2E). Every byte of a UTF-8 character outside ASCII is above it, so a text
// ending in a Chinese character gets the full stop; "!", ")" and "." do not.
std::string WithFullStop(std::string_view text);

// The application title from the executable's file name (no directory): everything before its
// first '.', the first character as it is and the rest in lower case (ASCII letters only; other
// bytes stay). "Memrelease" -> "Memrelease", "MY.TOOL.EXE" -> "My", "memrelease" -> "memrelease".
std::string ApplicationTitle(std::string_view fileName);

// Rounds a * b / c to the nearest integer, halves away from zero (c > 0).
int MulDivRound(int a, int b, int c);

// The design's display resolution and the height of "0" in the form font there.
inline constexpr int kDesignPixelsPerInch = 96;
inline constexpr int kDesignTextHeight = 13;

// The form font's height on a display of pixelsPerInch: -11 at 96 stays -11, -14 at 120.
int ScaledFontHeight(int designHeight, int pixelsPerInch);

// A control's bounds scaled by textHeight / 13: each edge scaled and rounded, the size being the
// difference of the scaled edges.
TRect ScaledBounds(const TRect& bounds, int textHeight);

// A font height scaled by textHeight / 13 in whole points: the height is turned into points at
// pixelsPerInch, scaled and rounded, and turned back into pixels at pixelsPerInch.
int ScaledFontHeightInPoints(int height, int textHeight, int pixelsPerInch);

// A static text's auto-size: its text line plus 4 pixels each way; left and top stay.
TRect AutoSizedLabel(const TRect& bounds, TextExtent text);

// The edit box's height: the full line height of its font plus 8 pixels (13 + 8 = 21).
int EditBoxHeight(int lineHeight);
