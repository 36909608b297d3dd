// The user's locale, as far as the program needs it.
#pragma once

// The first character of the user locale's decimal separator; '.' when it cannot be read or is
// not a single byte.
char UserDecimalSeparator();
