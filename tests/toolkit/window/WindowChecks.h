// What the window tests check on every backend, over the driver: the window description's rows
// and tab order, and the labels as a person sees them (their text's ink inside them, each row on
// one line, no two controls over each other). Used by the shared suite and by the backends' own
// tests of other displays.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tests/toolkit/window/WindowDriver.h"

inline const Form1Description& Description() { return Form1Window(); }

inline const Form1Component& Row(const std::string& name) {
  for (const Form1Component& row : Description().components) {
    if (row.name == name) return row;
  }
  ADD_FAILURE() << "no component " << name;
  return Description().components.front();
}

inline bool IsEdit(const Form1Component& row) {
  return std::holds_alternative<Form1Component::Edit>(row.member);
}

// The controls' names, in the description's order.
inline std::vector<std::string> DescribedControls() {
  std::vector<std::string> names;
  for (const Form1Component& row : Description().components) names.push_back(row.name);
  return names;
}

// What is drawn in a picture apart from its ground: the outermost columns and rows of ink.
struct Ink {
  int left = -1, right = -1, top = -1, bottom = -1;
  bool Any() const { return right >= 0; }
};
inline Ink InkIn(const Picture& picture, std::uint32_t ground) {
  Ink ink;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (picture.At(x, y) == ground) continue;
      if (!ink.Any()) ink = {x, x, y, y};
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = y;
    }
  }
  return ink;
}

inline bool Shows(const Picture& picture, std::uint32_t colour) {
  return std::find(picture.pixels.begin(), picture.pixels.end(), colour) != picture.pixels.end();
}

// The stored label sizes are what the auto-size gives in the design's font: a Chinese character
// 16 px wide, a line 20 px high. The faces that show the texts here give the Chinese characters
// the same width, so a label of Chinese only takes its stored width; their Latin letters are
// narrowed so that no label grows past its stored width into the control beside it, and leave a
// label with Latin letters at most the backend's own slack short of it
// (WindowDriver::LatinWidthSlack). Their line is a pixel shorter.
inline constexpr int kStoredHeightSlack = 1;

inline bool ChineseOnly(const char* text) {
  return std::all_of(text, text + std::char_traits<char>::length(text),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// How far the last ink of a label's text may stand from its advance: the right bearing of its
// last character (a Chinese character's or a digit's ink ends a pixel or two before the next
// character would start).
inline constexpr int kBearingSlack = 3;

// A label as a person sees it: its text in its colour on the window's ground, drawn from its top
// left, wholly inside the label, which ends just after it (the 4 pixels of the auto-size).
inline void ExpectLabelFitsItsText(WindowDriver& window, const Form1Component& row) {
  SCOPED_TRACE(std::string(row.name) + " showing \"" + window.TextOf(row.name) + "\"");
  const TRect place = window.RectOf(row.name);
  const Picture picture = window.PictureOf(row.name);
  ASSERT_EQ(picture.width, place.width);
  ASSERT_EQ(picture.height, place.height);
  const std::uint32_t ground = RgbOf(Description().color);
  EXPECT_EQ(picture.At(picture.width - 1, picture.height - 1), ground) << "the window's ground";
  EXPECT_TRUE(Shows(picture, RgbOf(row.labelColor))) << "the text in the label's colour";
  const Ink ink = InkIn(picture, ground);
  ASSERT_TRUE(ink.Any());
  EXPECT_LE(ink.left, 2) << "drawn from the label's left";
  EXPECT_LT(ink.right, picture.width - 2) << "the text ends inside its label";
  EXPECT_GE(ink.right, picture.width - 4 - kBearingSlack) << "the label ends just after its text";
  EXPECT_LT(ink.bottom, picture.height - 2) << "the line ends inside its label";
}

// The pairs of controls whose rectangles on the window intersect, as "A/B A/C"; empty when none
// do.
inline std::string OverlappingControls(const WindowDriver& window) {
  const std::vector<std::string> names = DescribedControls();
  std::string overlaps;
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = i + 1; j < names.size(); ++j) {
      const TRect a = window.RectOf(names[i]);
      const TRect b = window.RectOf(names[j]);
      if (a.left < b.Right() && b.left < a.Right() && a.top < b.Bottom() && b.top < a.Bottom()) {
        overlaps += (overlaps.empty() ? "" : " ") + names[i] + "/" + names[j];
      }
    }
  }
  return overlaps;
}

// The line a label's text stands on, in the window: the lowest ink of a flat-bottomed letter
// written after its text. The fixed labels are Chinese only; the letter shows where their line
// lies.
inline int LineOf(WindowDriver& window, TStaticText* label) {
  const std::string text = label->Caption();
  label->SetCaption(text + "H");
  const Picture picture = window.PictureOf(label->Name());
  label->SetCaption(text);
  const std::uint32_t ground = RgbOf(Description().color);
  const Ink ink = InkIn(picture, ground);
  int lowest = -1;
  for (int x = std::max(ink.right - 2, 0); x <= ink.right; ++x) {
    for (int y = 0; y < picture.height; ++y) {
      if (picture.At(x, y) != ground) lowest = std::max(lowest, y);
    }
  }
  return window.RectOf(label->Name()).top + lowest;
}

// Holds Form1's tick while it lives (and starts it again only if it ran): a tick that came while
// labels are measured would write the figures over the texts being measured.
class HeldTick {
 public:
  HeldTick() : wasRunning_(Form1->Timer1->Running()) { Form1->Timer1->SetEnabled(false); }
  ~HeldTick() {
    if (wasRunning_) Form1->Timer1->SetEnabled(true);
  }
  HeldTick(const HeldTick&) = delete;
  HeldTick& operator=(const HeldTick&) = delete;

 private:
  bool wasRunning_;
};

// Each row's value text on the line of the fixed label that names it, as the window shows them
// now. Changes the labels' texts meanwhile (to read the line from a letter), with the tick held.
inline void ExpectRowsOnOneLine(WindowDriver& window) {
  const HeldTick held;
  std::vector<std::pair<TStaticText*, TStaticText*>> rows;
  for (const Form1Component& row : Description().components) {
    if (!row.IsLabel() || row.labelFor == nullptr || IsEdit(Row(row.labelFor))) continue;
    rows.emplace_back(Form1->*std::get<Form1Component::Label>(row.member),
                      Form1->*std::get<Form1Component::Label>(Row(row.labelFor).member));
  }
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& [fixed, value] : rows) {
    SCOPED_TRACE(fixed->Name() + " / " + value->Caption());
    const int line = LineOf(window, fixed);
    EXPECT_GT(line, window.RectOf(fixed->Name()).top);
    EXPECT_EQ(LineOf(window, value), line);
  }
}

// How many pixels of the labels' ground (the window's colour) a control shows inside its frame:
// none where it is drawn whole, with no label's box painted over it. `picture` is the client
// area as the screen shows it, every control painted, `place` the control's rectangle in the
// picture's pixels and `frame` the width of its frame there; what lies outside the picture is
// not seen.
inline int LabelGroundPixelsIn(const Picture& picture, const TRect& place, int frame) {
  const std::uint32_t ground = RgbOf(Description().color);
  int count = 0;
  const int bottom = std::min(place.Bottom() - frame, picture.height);
  const int right = std::min(place.Right() - frame, picture.width);
  for (int y = std::max(place.top + frame, 0); y < bottom; ++y) {
    for (int x = std::max(place.left + frame, 0); x < right; ++x) {
      if (picture.At(x, y) == ground) ++count;
    }
  }
  return count;
}
