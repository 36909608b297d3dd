// Test-only: prints the main window's controls as JSON (each one's name, kind, tab order and
// place), for the scripts that drive the window from outside and must not keep a copy of them.
#include <cstdio>
#include <variant>

#include "ui/Unit1.h"

namespace {

const char* KindOf(const Form1Component& row) {
  if (row.IsLabel()) return "label";
  if (std::holds_alternative<Form1Component::Button>(row.member)) return "button";
  return "edit";
}

}  // namespace

int main() {
  std::printf("{\"controls\": [");
  const char* separator = "\n";
  int tabOrder = 0;  // the rows are in tab order
  for (const Form1Component& row : Form1Window().components) {
    // The names are identifiers: nothing in them needs escaping.
    const TRect& r = row.bounds;
    std::printf(
        "%s  {\"name\": \"%s\", \"kind\": \"%s\", \"tabOrder\": %d, \"bounds\": [%d, %d, %d, %d]}",
        separator, row.name, KindOf(row), tabOrder++, r.left, r.top, r.width, r.height);
    separator = ",\n";
  }
  std::printf("\n]}\n");
  return 0;
}
