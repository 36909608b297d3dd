// The user locale's decimal separator on Windows (LOCALE_SDECIMAL).
#include "os/Locale.h"

#include "os/windows/WindowsApi.h"

char UserDecimalSeparator() {
  // LOCALE_SDECIMAL is at most three characters plus the terminator; the user's own setting in
  // the control panel overrides the locale's default.
  wchar_t separator[8] = {};
  int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
  if (length == 0) length = ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
  // Only an ASCII character is one char of the program's UTF-8 texts.
  if (length < 2 || separator[0] == L'\0' || separator[0] >= 0x80) return '.';
  return static_cast<char>(separator[0]);
}
