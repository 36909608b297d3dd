// The user locale's decimal separator on Linux, read without touching the process locale.
#include "os/Locale.h"

#include <langinfo.h>
#include <locale.h>

char UserDecimalSeparator() {
  // newlocale reads LC_ALL / LC_NUMERIC / LANG like setlocale(LC_NUMERIC, "") would, but leaves
  // the process locale (and so every printf and stream of the program) alone.
  const locale_t user = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return '.';
  const char* separator = ::nl_langinfo_l(RADIXCHAR, user);
  // A separator outside ASCII (several UTF-8 bytes) cannot be one char of the text.
  const char result = (separator != nullptr && separator[0] != '\0' &&
                       static_cast<unsigned char>(separator[0]) < 0x80 && separator[1] == '\0')
                          ? separator[0]
                          : '.';
  ::freelocale(user);
  return result;
}
