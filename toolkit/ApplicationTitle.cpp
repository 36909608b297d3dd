// The application title rule.
#include "toolkit/ApplicationTitle.h"

namespace {
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string ApplicationTitle(std::string_view fileName) {
  std::string title(fileName.substr(0, fileName.find('.')));
  // The first character stays as it is; the file's own spelling decides it.
  for (std::size_t i = 1; i < title.size(); ++i) title[i] = AsciiLower(title[i]);
  return title;
}
