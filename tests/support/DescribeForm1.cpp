// Test-only: the main window's facts for the scripts that drive the window from outside, so that
// they keep no copy of them.
//   memrelease_describe [FILE]      prints (or writes to FILE) the window as JSON: its caption, its
//                                   place and outer size, the tick, the release's two captions and
//                                   each control (name, kind, tab order and place)
//   memrelease_describe --outcomes  reads texts of the edit box, one a line, and answers each with
//                                   what a click does with it: "nothing", "report" or "release N"
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <variant>

#include "base/Exception.h"
#include "memory/ReleaseMemory.h"
#include "memory/TextToInteger.h"
#include "ui/Unit1.h"

namespace {

const char* KindOf(const Form1Component& row) {
  if (row.IsLabel()) return "label";
  if (std::holds_alternative<Form1Component::Button>(row.member)) return "button";
  return "edit";
}

// The program's texts hold no quote mark or backslash: none needs escaping.
void PrintWindow(std::FILE* out) {
  const Form1Description& window = Form1Window();
  const TRect& b = window.bounds;
  std::fprintf(out, "{\"caption\": \"%s\",\n", window.caption);
  std::fprintf(out, " \"bounds\": [%d, %d, %d, %d],\n", b.left, b.top, b.width, b.height);
  std::fprintf(out, " \"tickMilliseconds\": %d,\n", window.timerIntervalMilliseconds);
  std::fprintf(out, " \"releasingCaption\": \"%s\",\n", kReleasingCaption);
  std::fprintf(out, " \"releasedCaption\": \"%s\",\n", kReleasedCaption);
  std::fprintf(out, " \"controls\": [");
  const char* separator = "\n";
  int tabOrder = 0;  // the rows are in tab order
  for (const Form1Component& row : window.components) {
    const TRect& r = row.bounds;
    std::fprintf(
        out,
        "%s  {\"name\": \"%s\", \"kind\": \"%s\", \"tabOrder\": %d, \"bounds\": [%d, %d, %d, %d]}",
        separator, row.name, KindOf(row), tabOrder++, r.left, r.top, r.width, r.height);
    separator = ",\n";
  }
  std::fprintf(out, "\n]}\n");
}

// One answer a line, flushed, so that a driver can ask as it goes.
void PrintOutcomes() {
  std::string text;
  while (std::getline(std::cin, text)) {
    if (IsNoAmount(text)) {
      std::cout << "nothing" << std::endl;
      continue;
    }
    try {
      const std::int32_t amountMegabytes = TextToInteger(text);
      std::cout << "release " << amountMegabytes << std::endl;
    } catch (const EConvertError&) {
      std::cout << "report" << std::endl;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--outcomes") == 0) {
    PrintOutcomes();
  } else if (argc == 1) {
    PrintWindow(stdout);
  } else if (argc == 2 && argv[1][0] != '-') {
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
      std::perror(argv[1]);
      return 1;
    }
    PrintWindow(out);
    if (std::fclose(out) != 0) {
      std::perror(argv[1]);
      return 1;
    }
  } else {
    std::fprintf(stderr, "usage: %s [FILE | --outcomes]\n", argv[0]);
    return 2;
  }
  return 0;
}
