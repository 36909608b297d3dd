// The program's exception family.
#include "base/Exception.h"

#include <utility>

// Takes the text by value and moves it in, sparing a copy.
Exception::Exception(std::string message) : message_(std::move(message)) {}

const char* Exception::what() const noexcept { return message_.c_str(); }
