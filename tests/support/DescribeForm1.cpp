// Test-only: prints the main window's description as JSON (outer bounds, and each control's name,
// kind, tab order, tab stop, place and the control a label names), for the scripts that drive
// the window from outside and must not keep a copy of it.
#include <algorithm>
#include <cstdio>
#include <variant>
#include <vector>

#include "ui/Unit1.h"

namespace {

// A JSON string of plain text (the names hold no control characters).
void PrintQuoted(const char* text) {
  std::putchar('"');
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '"' || *c == '\\') std::putchar('\\');
    std::putchar(*c);
  }
  std::putchar('"');
}

void PrintRect(const TRect& r) {
  std::printf("[%d, %d, %d, %d]", r.left, r.top, r.width, r.height);
}

const char* KindOf(const Form1Component& row) {
  if (row.IsLabel()) return "label";
  if (std::holds_alternative<Form1Component::Button>(row.member)) return "button";
  return "edit";
}

}  // namespace

int main() {
  const Form1Description& form = Form1Window();
  std::vector<const Form1Component*> controls;
  for (const Form1Component& row : form.components) {
    if (row.IsControl()) controls.push_back(&row);
  }
  std::sort(controls.begin(), controls.end(), [](const Form1Component* a, const Form1Component* b) {
    return a->tabOrder < b->tabOrder;
  });
  std::printf("{\"bounds\": ");
  PrintRect(form.bounds);
  std::printf(",\n \"controls\": [");
  const char* separator = "\n";
  for (const Form1Component* row : controls) {
    std::printf("%s  {\"name\": ", separator);
    PrintQuoted(row->name);
    std::printf(", \"kind\": \"%s\", \"tabOrder\": %d, \"tabStop\": %s, \"bounds\": ", KindOf(*row),
                row->tabOrder, row->tabStop ? "true" : "false");
    PrintRect(row->bounds);
    std::printf(", \"labelFor\": ");
    if (row->labelFor != nullptr) {
      PrintQuoted(row->labelFor);
    } else {
      std::printf("null");
    }
    std::printf("}");
    separator = ",\n";
  }
  std::printf("\n]}\n");
  return 0;
}
