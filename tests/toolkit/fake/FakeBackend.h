// A recording backend for the portable toolkit tests: peers that keep what they were told.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/Peers.h"
#include "toolkit/Types.h"

// What the fake peers saw; reset by each test's fixture.
struct FakeWorld {
  int pixelsPerInch = 96;
  bool timersAvailable = true;
  std::string executableFileName = "Memrelease";
  std::vector<std::pair<std::string, std::string>> boxes;  // title, text of each report
  std::function<void()> whileBoxOpen;                      // runs inside each report box
  std::map<const void*, int> setTextCalls;                 // per portable control
  std::vector<std::string> captions;                       // every title bar text set
  bool quitRequested = false;
  std::vector<const void*> readingOrder;  // the control peers, as last handed to the form's peer
};

FakeWorld& World();
void ResetWorld();

// The fake measure: ASCII characters half an em wide, others a full em; a line 6/5 of the em.
TextExtent FakeMeasure(const TFont& font, const std::string& text);

// Test access to the fake peers of portable objects.
class FakeControlState {
 public:
  TRect bounds;
  std::string text;
  TFont font;
  bool focused = false;
  bool defaultLook = false;
  bool pressedLook = false;
  bool allSelected = false;
  const void* labelFor = nullptr;  // the control peer a label names
};
FakeControlState& StateOf(const void* control);
