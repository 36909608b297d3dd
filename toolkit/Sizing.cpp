// The window's sizing arithmetic: scaling, auto-size, the edit box's height.
#include "toolkit/Sizing.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>

// Converts the window's design measures to the display's in whole numbers. Font heights, edges and
// point sizes all pass through MulDivRound, which multiplies in 64 bits and rounds the magnitude
// before restoring the sign: -11 * 120 / 96 is -13.75 and gives -14. Label and edit box sizes only
// add fixed margins to measured text.
int MulDivRound(int a, int b, int c) {
  assert(c > 0 && "MulDivRound needs a positive divisor");
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  const std::int64_t magnitude = (std::llabs(product) * 2 + c) / (2 * static_cast<std::int64_t>(c));
  return static_cast<int>(product < 0 ? -magnitude : magnitude);
}

int LayoutPixelsPerInch(int reportedPixelsPerInch, double devicePixelRatio) {
  if (devicePixelRatio > 1.0 && reportedPixelsPerInch < kDesignPixelsPerInch)
    return kDesignPixelsPerInch;
  return reportedPixelsPerInch;
}

int ScaledFontHeight(int designHeight, int pixelsPerInch) {
  return MulDivRound(designHeight, pixelsPerInch, kDesignPixelsPerInch);
}

// Rounding edges keeps controls that touch in the design touching: at textHeight 16, left 2 and
// width 5 give edges 2 and 9, so width 7.
TRect ScaledBounds(const TRect& bounds, int textHeight) {
  const int left = MulDivRound(bounds.left, textHeight, kDesignTextHeight);
  const int top = MulDivRound(bounds.top, textHeight, kDesignTextHeight);
  const int right = MulDivRound(bounds.Right(), textHeight, kDesignTextHeight);
  const int bottom = MulDivRound(bounds.Bottom(), textHeight, kDesignTextHeight);
  return TRect{left, top, right - left, bottom - top};
}

int ScaledFontHeightInPoints(int height, int textHeight, int pixelsPerInch) {
  // -11 at 96 with textHeight 16 goes to -8 points, -10 points, then -13 pixels.
  const int points = MulDivRound(height, 72, pixelsPerInch);
  const int scaledPoints = MulDivRound(points, textHeight, kDesignTextHeight);
  return MulDivRound(scaledPoints, pixelsPerInch, 72);
}

TRect AutoSizedLabel(const TRect& bounds, TextExtent text) {
  return TRect{bounds.left, bounds.top, text.width + 4, text.height + 4};
}

int EditBoxHeight(int lineHeight) { return lineHeight + 8; }
