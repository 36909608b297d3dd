// The exception report's full-stop rule.
#include "toolkit/ReportText.h"

std::string WithFullStop(std::string_view text) {
  std::string result(text);
  if (!result.empty() && static_cast<unsigned char>(result.back()) > '.') result += '.';
  return result;
}
