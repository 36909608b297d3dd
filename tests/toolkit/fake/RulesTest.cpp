// The toolkit's pure rules: full stop, title, rounding, scaling, sizing and the Latin narrowing.
#include "toolkit/ApplicationTitle.h"
#include "toolkit/ReportText.h"
#include "toolkit/Sizing.h"

#include <gtest/gtest.h>

TEST(FullStopRule, AppendsOnlyAfterCharactersAboveTheFullStop) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"", ""},
      {"Done.", "Done."},
      {"Done!", "Done!"},
      {"(see above)", "(see above)"},
      {"a-", "a-"},
      {"trailing space ", "trailing space "},
      {"line\n", "line\n"},
      {"Really?", "Really?."},
      {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
      {"path/", "path/."},
      {"12", "12."},
      {"記憶體", "記憶體."},
      {"External exception EEFFACE", "External exception EEFFACE."},
  };
  for (const auto& c : cases) EXPECT_EQ(WithFullStop(c.text), c.shown) << c.text;
}

TEST(ApplicationTitleRule, NameBeforeTheFirstDotFirstCharacterKept) {
  const struct {
    const char* fileName;
    const char* title;
  } cases[] = {
      {"Memrelease", "Memrelease"},
      {"SAMPLE.EXE", "Sample"},
      {"MY.TOOL.EXE", "My"},
      {"Memrelease.exe", "Memrelease"},
      {"MemRelease", "Memrelease"},
      {"memrelease", "memrelease"},
      {".hidden", ""},
      {"x", "x"},
      {"記憶體.exe", "記憶體"},
  };
  for (const auto& c : cases) EXPECT_EQ(ApplicationTitle(c.fileName), c.title) << c.fileName;
}

TEST(MulDivRound, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(MulDivRound(-11, 120, 96), -14);  // -13.75
  EXPECT_EQ(MulDivRound(-11, 144, 96), -17);  // -16.5
  EXPECT_EQ(MulDivRound(11, 144, 96), 17);
  EXPECT_EQ(MulDivRound(371, 16, 13), 457);  // 456.6
  EXPECT_EQ(MulDivRound(13, 16, 26), 8);     // 8.0
  EXPECT_EQ(MulDivRound(1, 1, 2), 1);
  EXPECT_EQ(MulDivRound(0, 7, 3), 0);
}

// What Qt reports for each way of scaling it (measured on the offscreen and xcb platforms with
// QT_ENABLE_HIGHDPI_SCALING=0, as the program runs it) and what the window lays out for.
TEST(Scaling, LayoutResolutionUnderEachWayOfScaling) {
  struct Case {
    const char* how;
    int reported;
    double ratio;
    int layout;
  };
  const Case cases[] = {
      {"nothing", 96, 1.0, 96},
      {"QT_SCALE_FACTOR=2", 96, 2.0, 96},
      {"QT_SCREEN_SCALE_FACTORS=2", 48, 2.0, 96},
      {"QT_SCREEN_SCALE_FACTORS=1.5", 64, 1.5, 96},
      {"Xft.dpi 144 with QT_SCREEN_SCALE_FACTORS=1.5 (KDE)", 96, 1.5, 96},
      {"Xft.dpi 192 with QT_SCREEN_SCALE_FACTORS=1.5", 128, 1.5, 128},
      {"Xft.dpi 144 with QT_SCALE_FACTOR=2", 144, 2.0, 144},
      {"Xft.dpi 120", 120, 1.0, 120},
      {"Xft.dpi 144", 144, 1.0, 144},
      {"Xft.dpi 192", 192, 1.0, 192},
      {"Xft.dpi 72", 72, 1.0, 72},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LayoutPixelsPerInch(c.reported, c.ratio), c.layout) << c.how;
}

TEST(Scaling, FormFontFollowsTheDisplay) {
  EXPECT_EQ(ScaledFontHeight(-11, 96), -11);
  EXPECT_EQ(ScaledFontHeight(-11, 120), -14);
  EXPECT_EQ(ScaledFontHeight(-11, 144), -17);
  EXPECT_EQ(ScaledFontHeight(-11, 192), -22);
}

TEST(Scaling, EdgesScaleAndSizesAreTheirDifferences) {
  // The button at 296,160 75x25 with H = 16: edges 364.3 -> 364, 196.9 -> 197, 456.6 -> 457,
  // 227.7 -> 228. The width is 93, where scaling the width itself would give round(92.3) = 92.
  EXPECT_EQ(ScaledBounds({296, 160, 75, 25}, 16), (TRect{364, 197, 93, 31}));
  EXPECT_EQ(ScaledBounds({8, 24, 100, 24}, 13), (TRect{8, 24, 100, 24}));
}

TEST(Scaling, OwnFontsScaleInWholePoints) {
  EXPECT_EQ(ScaledFontHeightInPoints(-16, 13, 96), -16);  // 12 pt stays 12 pt
  EXPECT_EQ(ScaledFontHeightInPoints(-16, 16, 96), -20);  // 12 pt * 16/13 = 14.8 -> 15 pt
  // At 120 dpi -16 px is 9.6 -> 10 pt; * 16/13 = 12.3 -> 12 pt = 20 px.
  EXPECT_EQ(ScaledFontHeightInPoints(-16, 16, 120), -20);
}

TEST(LatinNarrowing, TheWidestRunningTextSetsTheFactorAndNothingWidens) {
  // Three texts and their widths in a raster face (a fixture of the rule, not the window's).
  const RasterWidth raster[] = {{"short", 40}, {"middle", 80}, {"long", 100}};
  // Their widths in a stand-in face.
  const struct {
    double shortText, middleText, longText;
    double factor;
  } cases[] = {
      {40, 80, 100, 1.0},          // the raster face's own widths
      {30, 60, 70, 1.0},           // a narrower face is not widened
      {39, 79, 104, 100.0 / 104},  // only one text too wide
      {42, 88, 102, 80.0 / 88},    // of several too wide, the one that runs widest
      {80, 160, 200, 0.5},         // all twice as wide
  };
  for (const auto& c : cases) {
    const double factor = LatinNarrowing({.em = 16, .texts = raster}, [&c](std::string_view text) {
      return text == "short" ? c.shortText : text == "middle" ? c.middleText : c.longText;
    });
    EXPECT_DOUBLE_EQ(factor, c.factor) << c.shortText << " " << c.middleText << " " << c.longText;
  }
}
