// The recogniser's arithmetic around its recognition model: the input's
// width, its batches and values, and greedy decoding of the scores.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/ocr/TestPictures.h"
#include "ocr/OcrImage.h"
#include "ocr/OcrRecognize.h"

namespace {

// ---------------------------------------------------- RecognitionWidth etc.

TEST(RecognitionWidth, ScaledToHeight48RoundedUpAtLeastOne) {
  const struct {
    int width, height, expected;
  } rows[] = {
      {100, 48, 100}, {100, 24, 200}, {10, 30, 16},  {7, 48, 7},  {50, 49, 49},  // 48.98 up
      {100, 47, 103},                                                          // 102.13 up
      {1, 100, 1},    {1, 1000, 1},   {0, 10, 1},    {10, 0, 1},  {-5, 10, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.width << " x " << row.height);
    EXPECT_EQ(RecognitionWidth(row.width, row.height), row.expected);
  }
}

ReadRegion AreaOnly(int width, int height) {
  ReadRegion region;
  region.area = {0, 0, width, height};
  region.keep = region.area;
  return region;
}

TEST(BatchWidth, WidestScaledAreaAtLeastTheLeastWidth) {
  const struct {
    const char* name;
    std::vector<ReadRegion> regions;
    int expected;
  } rows[] = {
      {"no regions", {}, kRecognitionMinWidth},
      {"narrow areas", {AreaOnly(10, 48), AreaOnly(20, 48)}, kRecognitionMinWidth},
      {"an empty area", {AreaOnly(0, 0)}, kRecognitionMinWidth},
      {"at the minimum", {AreaOnly(kRecognitionMinWidth, 48)}, kRecognitionMinWidth},
      {"one past it", {AreaOnly(kRecognitionMinWidth + 1, 48)}, kRecognitionMinWidth + 1},
      {"widest after scaling", {AreaOnly(300, 48), AreaOnly(200, 24)}, 400},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(BatchWidth(row.regions), row.expected);
  }
}

// ---------------------------------------------------- PlanRecognitionBatches

TEST(PlanRecognitionBatches, SortedByShapeWithinTheLimitsEveryCropOnce) {
  // Widths at height 24 (scaled to 48: twice the width). Shapes: 0 wide
  // (1000: 2000 columns), 1..7 short (40..160: 80 to 320 columns, at least
  // the least width of 160 each), 8 the longest (3000: 6000 columns, more
  // than a batch may hold).
  static_assert(kRecognitionMinWidth == 160 && kRecognitionBatchColumns == 1280, "the plan below is for these");
  const std::vector<int> widths = {1000, 160, 40, 120, 80, 60, 100, 140, 3000};
  const std::vector<int> heights(widths.size(), 24);
  const std::vector<std::vector<size_t>> batches = PlanRecognitionBatches(widths, heights);
  // Short crops by shape while the batch's width times its crops stays
  // within 1280: 2, 5 and 4 at 160, 6 at 200, 3 at 240 (five of 240 are
  // 1200); 7 at 280 would make six of 280, so it starts the next batch with
  // 1. Then the wide one alone, and the longest alone although it is over
  // the limit.
  const std::vector<std::vector<size_t>> expected = {{2, 5, 4, 6, 3}, {7, 1}, {0}, {8}};
  EXPECT_EQ(batches, expected);
}

TEST(PlanRecognitionBatches, ColumnsLimitTheBatch) {
  // Six crops of 500 columns each (250 x 24): two fit (1000), a third would
  // make 1500.
  const std::vector<int> widths(6, 250), heights(6, 24);
  const std::vector<std::vector<size_t>> batches = PlanRecognitionBatches(widths, heights);
  const std::vector<std::vector<size_t>> expected = {{0, 1}, {2, 3}, {4, 5}};
  EXPECT_EQ(batches, expected);
}

TEST(PlanRecognitionBatches, NoCropsNoBatches) { EXPECT_TRUE(PlanRecognitionBatches({}, {}).empty()); }

// ------------------------------------------------------------- SplitLongCrop

}  // namespace

// Beside CropPiece, where the comparisons find them.
bool operator==(const CropPiece& a, const CropPiece& b) {
  return a.from == b.from && a.to == b.to && a.ownFrom == b.ownFrom && a.ownTo == b.ownTo &&
         a.paintedBefore == b.paintedBefore && a.paintedAfter == b.paintedAfter;
}

void PrintTo(const CropPiece& p, std::ostream* os) {
  *os << "[" << p.from << ", " << p.to << ") own [" << p.ownFrom << ", " << p.ownTo << ")"
      << (p.paintedBefore ? " painted before" : "") << (p.paintedAfter ? " painted after" : "");
}

namespace {

// Ink in the given columns, each from the top row of text to its bottom.
InkProfile InkOf(std::vector<bool> columns, int height) {
  InkProfile ink;
  ink.columns = std::move(columns);
  ink.height = height;
  ink.columnTop.assign(ink.columns.size(), -1);
  ink.columnBottom.assign(ink.columns.size(), -1);
  for (size_t x = 0; x < ink.columns.size(); ++x) {
    if (!ink.columns[x]) continue;
    ink.columnTop[x] = 0;
    ink.columnBottom[x] = height - 1;
  }
  return ink;
}

// A line of "characters" as ink columns: each character `glyph` columns of
// ink, `inside` ink-free columns into it at its middle when above 0 (an
// ideograph of two parts), characters `spacing` apart, words of `letters`
// characters `wordGap` apart, starting at `offset`.
struct LineShape {
  int glyph, inside, spacing, letters, wordGap;
};

std::vector<bool> LineInk(int width, int offset, const LineShape& shape) {
  std::vector<bool> ink(static_cast<size_t>(width), false);
  int x = offset;
  for (int letter = 0; x < width; ++letter) {
    for (int i = 0; i < shape.glyph && x + i < width; ++i) {
      const bool gap = shape.inside > 0 && i >= (shape.glyph - shape.inside) / 2 &&
                       i < (shape.glyph - shape.inside) / 2 + shape.inside;
      if (x + i >= 0) ink[static_cast<size_t>(x + i)] = !gap;
    }
    x += shape.glyph + ((letter + 1) % shape.letters == 0 ? shape.wordGap : shape.spacing);
  }
  return ink;
}

// The [start, end) of each character of LineInk, those wholly in the crop.
std::vector<std::pair<int, int>> Characters(int width, int offset, const LineShape& shape) {
  std::vector<std::pair<int, int>> characters;
  int x = offset;
  for (int letter = 0; x + shape.glyph <= width; ++letter) {
    if (x >= 0) characters.push_back({x, x + shape.glyph});
    x += shape.glyph + ((letter + 1) % shape.letters == 0 ? shape.wordGap : shape.spacing);
  }
  return characters;
}

TEST(SplitLongCrop, AShortCropIsOnePiece) {
  EXPECT_EQ(SplitLongCrop(300, 48, InkProfile()), (std::vector<CropPiece>{{0, 300, 0, 300, false, false}}));
  // 320 x 24 scales to 640 columns: still one.
  EXPECT_EQ(SplitLongCrop(320, 24, InkProfile()), (std::vector<CropPiece>{{0, 320, 0, 320, false, false}}));
  EXPECT_TRUE(SplitLongCrop(0, 24, InkProfile()).empty());
}

TEST(SplitLongCrop, CutsFallInInkFreeRunsWideOnesFirstAndPaintTheRest) {
  // 1500 x 48 is 1500 columns: three pieces, split evenly at 500 and 1000,
  // a cut free to move 200 columns (kSeamReach of a piece of 500) from there.
  // The text is 30 high, so a run of 9 columns is a word's gap.
  const int context = 24;  // half the height
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> runs;  // ink-free, in columns all ink otherwise
    int first, second;                      // the cuts
  } rows[] = {
      {"the nearest of the word gaps", {{470, 480}, {530, 545}, {1100, 1110}, {1250, 1260}}, 475, 1105},
      {"a word gap before a nearer narrow one", {{350, 360}, {498, 500}, {995, 1000}, {1150, 1160}}, 355, 1155},
      {"without word gaps the widest narrow one", {{480, 482}, {505, 506}, {900, 903}, {1001, 1002}}, 481, 901},
      {"of equal narrow ones the nearest", {{440, 442}, {510, 512}, {980, 982}, {1030, 1032}}, 511, 981},
      {"a run beyond reach is not taken", {{250, 290}, {1240, 1300}}, 500, 1000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<bool> columns(1500, true);
    for (const auto& run : row.runs)
      for (int x = run.first; x < run.second; ++x) columns[static_cast<size_t>(x)] = false;
    const bool painted = row.first != 500;
    const std::vector<CropPiece> expected = {
        {0, row.first + context, 0, row.first, false, painted},
        {row.first - context, row.second + context, row.first, row.second, painted, painted},
        {row.second - context, 1500, row.second, 1500, painted, false}};
    EXPECT_EQ(SplitLongCrop(1500, 48, InkOf(columns, 30)), expected);
  }
}

TEST(SplitLongCrop, CutsGoBetweenSolidGlyphsBeforeThinOnes) {
  // 1500 x 48, text 30 high, three pieces split evenly at 500 and 1000.
  // Glyphs 12 columns wide and 20 tall, 2 apart, are solid; a dash 12 wide
  // and 4 tall is not, nor an upright stroke 3 wide. After the dash and
  // after the stroke, a word's gap of 10; further from the even splits, a
  // gap of 4 between two solid glyphs, which is where the cuts go.
  InkProfile ink = InkOf(std::vector<bool>(1500, false), 30);
  ink.columnTop.assign(1500, -1);
  ink.columnBottom.assign(1500, -1);
  auto glyph = [&ink](int from, int to, int top, int bottom) {
    for (int x = from; x < to; ++x) {
      ink.columns[static_cast<size_t>(x)] = true;
      ink.columnTop[static_cast<size_t>(x)] = top;
      ink.columnBottom[static_cast<size_t>(x)] = bottom;
    }
  };
  bool dash = false, stroke = false, firstGap = false, secondGap = false;
  for (int x = 0; x + 12 <= 1500;) {
    if (!dash && x >= 488) {
      glyph(x, x + 12, 18, 21);  // 490..502, gap to 512
      x += 22;
      dash = true;
    } else if (!stroke && x >= 1000) {
      glyph(x, x + 3, 10, 29);  // 1006..1009, gap to 1019
      x += 13;
      stroke = true;
    } else {
      glyph(x, x + 12, 10, 29);
      int gap = 2;
      if (!firstGap && x >= 550) gap = 4, firstGap = true;     // 566..570
      if (!secondGap && x >= 920) gap = 4, secondGap = true;  // 932..936
      x += 12 + gap;
    }
  }
  const std::vector<CropPiece> pieces = SplitLongCrop(1500, 48, ink);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].ownTo, 568);
  EXPECT_EQ(pieces[1].ownTo, 934);
}

TEST(SplitLongCrop, AmongWholeGlyphsANarrowGapIsReadWithContext) {
  // Text 20 high: a glyph 14 to 24 wide and 14 tall or more is whole. Near
  // the first even split at 375 (window 225..525), a glyph at 284, then a
  // dash, then ideographs of two halves 8 wide, 2 apart inside and between.
  // Beside a whole glyph any gap may be inside an ideograph, so the cut (the
  // nearest of the widest, 375) is read with context; a run too wide to be
  // one ideograph (half of one touching the next) or too low (m) is not
  // whole, and the cut is painted. Further on no whole glyph is near.
  const struct {
    const char* name;
    int width, height;
    bool painted;
  } rows[] = {
      {"an ideograph", 20, 20, false},
      {"half an ideograph touching the next", 30, 20, true},
      {"a letter m", 16, 10, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    InkProfile ink = InkOf(std::vector<bool>(1500, false), 20);
    auto glyph = [&ink](int from, int to, int top, int bottom) {
      for (int x = from; x < to; ++x) {
        ink.columns[static_cast<size_t>(x)] = true;
        ink.columnTop[static_cast<size_t>(x)] = top;
        ink.columnBottom[static_cast<size_t>(x)] = bottom;
      }
    };
    glyph(304 - row.width, 304, 20 - row.height, 19);
    glyph(306, 314, 9, 11);
    for (int x = 316; x + 8 <= 1500; x += 10) glyph(x, x + 8, 0, 19);
    // 1500 x 32 is 2250 columns: four pieces, even splits at 375, 750, 1125.
    const std::vector<CropPiece> pieces = SplitLongCrop(1500, 32, ink);
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[0].ownTo, 375);
    EXPECT_EQ(pieces[0].paintedAfter, row.painted);
    EXPECT_EQ(pieces[1].paintedBefore, row.painted);
    EXPECT_TRUE(pieces[1].paintedAfter);
    EXPECT_TRUE(pieces[2].paintedAfter);
  }
}

TEST(SplitLongCrop, WithoutInkFreeColumnsTheSplitIsEvenAndReadsItsContext) {
  const std::vector<CropPiece> expected = {
      {0, 524, 0, 500, false, false}, {476, 1024, 500, 1000, false, false}, {976, 1500, 1000, 1500, false, false}};
  EXPECT_EQ(SplitLongCrop(1500, 48, InkOf(std::vector<bool>(1500, true), 30)), expected);
  EXPECT_EQ(SplitLongCrop(1500, 48, InkProfile()), expected);
}

// Wherever the even split falls in a line, each character lies whole in
// one piece's own part, the pieces meet in ink-free columns and paint the
// rest, and together they are the crop.
TEST(SplitLongCrop, EveryCharacterInExactlyOnePieceWhereverTheSplitFalls) {
  const struct {
    const char* name;
    LineShape shape;
  } lines[] = {
      {"words", {7, 0, 1, 5, 6}},
      {"a long number", {9, 0, 2, 40, 2}},
      {"a run of dashes", {8, 0, 1, 1000, 1}},
      {"ideographs of two parts", {16, 1, 2, 1000, 2}},
  };
  for (const auto& line : lines) {
    for (int width : {900, 1700}) {
      for (int offset = -40; offset < 40; ++offset) {
        SCOPED_TRACE(::testing::Message() << line.name << ", " << width << " wide, offset " << offset);
        const int height = 24;
        const std::vector<bool> columns = LineInk(width, offset, line.shape);
        const std::vector<CropPiece> pieces = SplitLongCrop(width, height, InkOf(columns, 18));
        ASSERT_GT(pieces.size(), 1u);
        EXPECT_EQ(pieces.front().ownFrom, 0);
        EXPECT_EQ(pieces.back().ownTo, width);
        for (size_t i = 0; i + 1 < pieces.size(); ++i) {
          const int cut = pieces[i].ownTo;
          EXPECT_EQ(pieces[i + 1].ownFrom, cut);
          EXPECT_TRUE(pieces[i].paintedAfter && pieces[i + 1].paintedBefore) << "cut at " << cut;
          EXPECT_FALSE(columns[static_cast<size_t>(cut)]) << "cut at " << cut;
          EXPECT_LE(RecognitionWidth(pieces[i].ownTo - pieces[i].ownFrom, height),
                    kRecognitionPiece * (1 + 2 * kSeamReach));
        }
        for (const auto& character : Characters(width, offset, line.shape)) {
          int holding = 0;
          for (const CropPiece& p : pieces) holding += p.ownFrom <= character.first && character.second <= p.ownTo;
          EXPECT_EQ(holding, 1) << "character at " << character.first;
        }
      }
    }
  }
}

// ------------------------------------------------------------ WithReadMargin

TEST(WithReadMargin, APieceEndingAtItsBoxsEndReadsBackgroundAfterIt) {
  // A box 200 wide and 40 tall: a quarter of its height is 10 columns.
  struct Row {
    const char* what;
    CropPiece piece;
    int room;  // the picture's columns after the box
    int to;
    bool paintedAfter;
  };
  const Row rows[] = {
      {"the whole box", {0, 200, 0, 200, false, false}, 50, 210, true},
      {"the last piece of a long line", {120, 200, 130, 200, true, false}, 50, 210, true},
      {"near the picture's edge", {0, 200, 0, 200, false, false}, 4, 204, true},
      {"at the picture's edge", {0, 200, 0, 200, false, false}, 0, 200, false},
      {"a piece before a cut", {0, 140, 0, 130, false, true}, 50, 140, true},
      {"a piece with context after it", {0, 140, 0, 130, false, false}, 50, 140, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const CropPiece read = WithReadMargin(row.piece, 200, 40, row.room);
    EXPECT_EQ(read.to, row.to);
    EXPECT_EQ(read.paintedAfter, row.paintedAfter);
    // Its own part, and what it reads before it, stay.
    EXPECT_EQ(read.from, row.piece.from);
    EXPECT_EQ(read.ownFrom, row.piece.ownFrom);
    EXPECT_EQ(read.ownTo, row.piece.ownTo);
    EXPECT_EQ(read.paintedBefore, row.piece.paintedBefore);
  }
}

// ---------------------------------------------------------- RecognitionInput

float RecognitionValue(int v) { return static_cast<float>((v / 255.0 - 0.5) / 0.5); }

// The value at crop n, channel c, row y, column x of an n x 3 x 48 x width
// input.
float At(const std::vector<float>& input, int width, int n, int c, int y, int x) {
  return input[((static_cast<size_t>(n) * 3 + c) * kRecognitionHeight + y) * width + x];
}

ReadRegion Region(PictureRect area, PictureRect keep, Pixel background = {0, 0, 0}) {
  ReadRegion region;
  region.area = area;
  region.keep = keep;
  for (int c = 0; c < 3; ++c) region.background.v[c] = static_cast<std::uint8_t>(background[c]);
  return region;
}

TEST(RecognitionInput, AreasNormalisedAndPaddedWithZeroOnTheRight) {
  // A picture of two columns of different colours over 48 rows, then a
  // third column: region A is the first two columns at their size; region
  // B the third column's upper 24 rows, scaled to 2 x 48.
  ColourImage picture = Filled(3, 48, {0, 128, 255});
  for (int y = 0; y < 48; ++y) Put(picture, 1, y, {255, 64, 32});
  FillRect(picture, 2, 0, 3, 48, {40, 80, 120});
  const int width = 4;
  const std::vector<float> input =
      RecognitionInput(picture, {Region({0, 0, 2, 48}, {0, 0, 2, 48}), Region({2, 0, 3, 24}, {2, 0, 3, 24})}, width);
  ASSERT_EQ(input.size(), 2u * 3u * 48u * 4u);
  const Pixel aColumns[2] = {{0, 128, 255}, {255, 64, 32}};
  const Pixel bColour = {40, 80, 120};
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < 48; ++y) {
      SCOPED_TRACE(::testing::Message() << "channel " << c << " row " << y);
      EXPECT_NEAR(At(input, width, 0, c, y, 0), RecognitionValue(aColumns[0][c]), 1e-6);
      EXPECT_NEAR(At(input, width, 0, c, y, 1), RecognitionValue(aColumns[1][c]), 1e-6);
      EXPECT_EQ(At(input, width, 0, c, y, 2), 0.0f);
      EXPECT_EQ(At(input, width, 0, c, y, 3), 0.0f);
      EXPECT_NEAR(At(input, width, 1, c, y, 0), RecognitionValue(bColour[c]), 1e-6);
      EXPECT_NEAR(At(input, width, 1, c, y, 1), RecognitionValue(bColour[c]), 1e-6);
      EXPECT_EQ(At(input, width, 1, c, y, 2), 0.0f);
      EXPECT_EQ(At(input, width, 1, c, y, 3), 0.0f);
    }
  }
}

TEST(RecognitionInput, TallAreaIsScaledDownToHeight48) {
  // 2 x 96, black above white: 1 x 48, black in rows 0..23, white below.
  ColourImage picture = Filled(2, 96, {0, 0, 0});
  FillRect(picture, 0, 48, 2, 96, {255, 255, 255});
  const int width = 3;
  const std::vector<float> input = RecognitionInput(picture, {Region({0, 0, 2, 96}, {0, 0, 2, 96})}, width);
  ASSERT_EQ(input.size(), 3u * 48u * 3u);
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < 48; ++y) {
      SCOPED_TRACE(::testing::Message() << "channel " << c << " row " << y);
      EXPECT_NEAR(At(input, width, 0, c, y, 0), y < 24 ? -1.0f : 1.0f, 1e-6);
      EXPECT_EQ(At(input, width, 0, c, y, 1), 0.0f);
      EXPECT_EQ(At(input, width, 0, c, y, 2), 0.0f);
    }
  }
}

TEST(RecognitionInput, AreaWiderThanTheBatchIsSqueezedNotCut) {
  // 10 x 48, black left half, white right half, into a batch 4 wide: the
  // whole area fits, so the last column is white.
  ColourImage picture = Filled(10, 48, {0, 0, 0});
  FillRect(picture, 5, 0, 10, 48, {255, 255, 255});
  const std::vector<float> input = RecognitionInput(picture, {Region({0, 0, 10, 48}, {0, 0, 10, 48})}, 4);
  ASSERT_EQ(input.size(), 3u * 48u * 4u);
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < 48; ++y) {
      SCOPED_TRACE(::testing::Message() << "channel " << c << " row " << y);
      EXPECT_NEAR(At(input, 4, 0, c, y, 0), -1.0f, 1e-6);
      EXPECT_NEAR(At(input, 4, 0, c, y, 3), 1.0f, 1e-6);
    }
  }
}

TEST(RecognitionInput, OutsideTheKeepIsTheBackground) {
  // Black ink over all of a 6 x 48 area, but only columns 2 and 3 kept:
  // the others read as the white background given.
  const ColourImage picture = Filled(6, 48, {0, 0, 0});
  const std::vector<float> input =
      RecognitionInput(picture, {Region({0, 0, 6, 48}, {2, 0, 4, 48}, {255, 255, 255})}, 6);
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 6; ++x) {
        SCOPED_TRACE(::testing::Message() << "channel " << c << " row " << y << " column " << x);
        EXPECT_NEAR(At(input, 6, 0, c, y, x), x == 2 || x == 3 ? -1.0f : 1.0f, 1e-6);
      }
    }
  }
}

TEST(RecognitionInput, AreaOutsideThePictureLeavesItsPlanesZero) {
  const ColourImage picture = Filled(2, 48, {255, 255, 255});
  const std::vector<float> input =
      RecognitionInput(picture, {Region({5, 0, 9, 48}, {5, 0, 9, 48}), Region({0, 0, 2, 48}, {0, 0, 2, 48})}, 2);
  ASSERT_EQ(input.size(), 2u * 3u * 48u * 2u);
  for (size_t i = 0; i < 3u * 48u * 2u; ++i) EXPECT_EQ(input[i], 0.0f) << i;
  for (size_t i = 3u * 48u * 2u; i < input.size(); ++i) EXPECT_NEAR(input[i], 1.0f, 1e-6) << i;
}

// ----------------------------------------------------------------- ParseKeys

TEST(ParseKeys, OneEntryPerLineOfTheFile) {
  const struct {
    const char* name;
    std::string file;
    std::vector<std::wstring> expected;
  } rows[] = {
      {"LF", "a\nb\nc", {L"a", L"b", L"c"}},
      {"CRLF with a final break", "a\r\nb\r\nc\r\n", {L"a", L"b", L"c"}},
      {"mixed breaks and an empty line", "a\nb\r\n\nc", {L"a", L"b", L"", L"c"}},
      {"empty CRLF line", "a\r\n\r\nb", {L"a", L"", L"b"}},
      {"empty lines first", "\n\nx\n", {L"", L"", L"x"}},
      {"one empty line", "\n", {L""}},
      {"a space is an entry", " \n!", {L" ", L"!"}},
      {"UTF-8", "\xE4\xB8\x80\n\xE4\xBA\x8C\r\n", {L"\u4E00", L"\u4E8C"}},
      {"carriage return inside a line stays", "a\rb\n", {L"a\rb"}},
      {"no final break", "x", {L"x"}},
      {"empty file", "", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ParseKeys(row.file), row.expected);
  }
}

// ------------------------------------------------------------ CtcGreedyDecode

constexpr int kBlank = 0;

// Scores of steps x classes: at each step the given class has the given
// score, every other class 0.01.
std::vector<float> Scores(const std::vector<std::pair<int, float>>& steps, int classes) {
  std::vector<float> scores(steps.size() * static_cast<size_t>(classes), 0.01f);
  for (size_t t = 0; t < steps.size(); ++t) scores[t * classes + steps[t].first] = steps[t].second;
  return scores;
}

struct Char {
  std::wstring text;
  int first;
  int last;
  bool operator==(const Char& o) const { return text == o.text && first == o.first && last == o.last; }
};

void PrintTo(const Char& c, std::ostream* os) {
  *os << "'" << std::string(c.text.begin(), c.text.end()) << "' " << c.first << ".." << c.last;
}

std::vector<Char> CharsOf(const DecodedText& text) {
  std::vector<Char> chars;
  for (const DecodedChar& c : text.chars) chars.push_back({c.text, c.firstStep, c.lastStep});
  return chars;
}

const std::vector<std::wstring> kKeys = {L"a", L"b", L"c"};  // classes 1..3; class 4 is the space

TEST(CtcGreedyDecode, MergesRunsDropsBlanksAndAveragesTheKeptScores) {
  // a a | blank | a | b b | space | c | blank, scores constant within a run.
  const std::vector<float> scores = Scores({{kBlank, 0.99f},
                                            {1, 0.9f},
                                            {1, 0.9f},
                                            {kBlank, 0.95f},
                                            {1, 0.7f},
                                            {2, 0.8f},
                                            {2, 0.8f},
                                            {4, 0.6f},
                                            {3, 0.5f},
                                            {kBlank, 0.99f}},
                                           5);
  const DecodedText text = CtcGreedyDecode(scores.data(), 10, 5, kKeys);
  EXPECT_EQ(text.steps, 10);
  EXPECT_EQ(CharsOf(text),
            (std::vector<Char>{{L"a", 1, 2}, {L"a", 4, 4}, {L"b", 5, 6}, {L" ", 7, 7}, {L"c", 8, 8}}));
  // The blanks' high scores do not count.
  EXPECT_NEAR(text.confidence, (0.9 + 0.7 + 0.8 + 0.6 + 0.5) / 5, 1e-6);
}

TEST(CtcGreedyDecode, RowsOfSequences) {
  const struct {
    const char* name;
    std::vector<int> best;  // the top class of each step
    int classes;
    std::vector<Char> expected;
  } rows[] = {
      {"run merged", {2, 2, 2}, 5, {{L"b", 0, 2}}},
      {"repeat across a blank kept twice", {2, kBlank, 2}, 5, {{L"b", 0, 0}, {L"b", 2, 2}}},
      {"different neighbours both kept", {1, 2}, 5, {{L"a", 0, 0}, {L"b", 1, 1}}},
      {"run to the last step", {kBlank, 3, 3}, 5, {{L"c", 1, 2}}},
      {"every class past the keys is a space", {4, 5, kBlank, 5}, 6, {{L" ", 0, 0}, {L" ", 1, 1}, {L" ", 3, 3}}},
      {"blanks only", {kBlank, kBlank}, 5, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::pair<int, float>> steps;
    for (int best : row.best) steps.push_back({best, 0.9f});
    const std::vector<float> scores = Scores(steps, row.classes);
    const DecodedText text = CtcGreedyDecode(scores.data(), static_cast<int>(row.best.size()), row.classes, kKeys);
    EXPECT_EQ(text.steps, static_cast<int>(row.best.size()));
    EXPECT_EQ(CharsOf(text), row.expected);
    EXPECT_NEAR(text.confidence, row.expected.empty() ? 0.0f : 0.9f, 1e-6);
  }
}

TEST(CtcGreedyDecode, NoScoresNoCharacters) {
  const DecodedText none = CtcGreedyDecode(nullptr, 4, 5, kKeys);
  EXPECT_TRUE(none.chars.empty());
  EXPECT_EQ(none.confidence, 0.0f);
  const float one[5] = {0.1f, 0.9f, 0, 0, 0};
  const DecodedText zero = CtcGreedyDecode(one, 0, 5, kKeys);
  EXPECT_TRUE(zero.chars.empty());
  EXPECT_EQ(zero.steps, 0);
}

}  // namespace
