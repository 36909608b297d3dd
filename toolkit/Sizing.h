// The window's sizing arithmetic: scaling to the display, a label's auto-size and the edit box's
// height, as pure functions.
#pragma once

#include <algorithm>
#include <span>
#include <string_view>

#include "toolkit/Types.h"

// Rounds a * b / c to the nearest integer, halves away from zero (c > 0).
int MulDivRound(int a, int b, int c);

// The resolution for which the window's places, sizes and font heights are given, and the
// height of "0" in the form font there.
inline constexpr int kDesignPixelsPerInch = 96;
inline constexpr int kDesignTextHeight = 13;

// The resolution to lay the window out for, in the window system's own units, from the one it
// reports in them and the scale it applies itself on the way to the device (its device pixel
// ratio, 1 where it scales nothing). A window system that scales a screen divides the
// resolution it reports by that scale, expecting the resolution to hold it already (KDE sets
// both: 144 with a scale of 1.5 reports 96). Where the resolution did not hold it (a scale of
// 2 alone reports 48), the scale alone is what the user asked for: the design's resolution,
// which the window system then enlarges. Without a scale of the window system's, the reported
// resolution stands, low ones too.
int LayoutPixelsPerInch(int reportedPixelsPerInch, double devicePixelRatio);

// The form font's height on a display of pixelsPerInch: -11 at 96 stays -11, -14 at 120.
int ScaledFontHeight(int designHeight, int pixelsPerInch);

// A control's bounds scaled by textHeight / 13: each edge scaled and rounded, the size being the
// difference of the scaled edges.
TRect ScaledBounds(const TRect& bounds, int textHeight);

// A font height scaled by textHeight / 13 in whole points: the height is turned into points at
// pixelsPerInch, scaled and rounded, and turned back into pixels at pixelsPerInch.
int ScaledFontHeightInPoints(int height, int textHeight, int pixelsPerInch);

// A static text's auto-size: its text line plus 4 pixels each way; left and top stay.
TRect AutoSizedLabel(const TRect& bounds, TextExtent text);

// The edit box's height: the full line height of its font plus 8 pixels (13 + 8 = 21).
int EditBoxHeight(int lineHeight);

// "MS Sans Serif" is a raster face, which a system may lack and replace with a scalable face of
// its own. The Latin letters of such a stand-in are drawn narrowed so that none of a window's
// Latin texts runs wider than in the raster face: a label then never grows past its designed
// width into the control beside it. The window names those texts and their widths in the raster
// face at an em of `em` pixels (TForm::SetRasterTextWidths).
inline constexpr char kRasterFaceName[] = "MS Sans Serif";
struct RasterWidth {
  std::string_view text;
  int width;
};
struct RasterWidths {
  int em = 16;
  std::span<const RasterWidth> texts;
};

// The factor for the stand-in's Latin advances: the largest at which none of the texts, as
// widthOf(text) measures it in the stand-in at an em of raster.em, is wider than in the raster
// face; 1 where none is. One factor for the face at every size: the stand-in's own hinted widths
// at other sizes would make a factor taken at each size drift from size to size.
template <class WidthOf>
double LatinNarrowing(const RasterWidths& raster, WidthOf widthOf) {
  double factor = 1.0;
  for (const RasterWidth& sample : raster.texts) {
    const double width = widthOf(sample.text);
    if (width > sample.width) factor = std::min(factor, sample.width / width);
  }
  return factor;
}
