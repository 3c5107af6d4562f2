// The recogniser's arithmetic around its recognition model: the input's
// width, its batches and values, and greedy decoding of the scores.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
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

ColourImage SizedOnly(int width, int height) {
  ColourImage image;
  image.width = width;
  image.height = height;
  return image;
}

TEST(BatchWidth, WidestScaledCropAtLeastTheTrainingWidth) {
  const struct {
    const char* name;
    std::vector<ColourImage> crops;
    int expected;
  } rows[] = {
      {"no crops", {}, kRecognitionMinWidth},
      {"narrow crops", {SizedOnly(10, 48), SizedOnly(20, 48)}, kRecognitionMinWidth},
      {"an empty crop", {SizedOnly(0, 0)}, kRecognitionMinWidth},
      {"at the minimum", {SizedOnly(320, 48)}, 320},
      {"one past it", {SizedOnly(321, 48)}, 321},
      {"widest after scaling", {SizedOnly(300, 48), SizedOnly(200, 24)}, 400},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(BatchWidth(row.crops), row.expected);
  }
}

// ---------------------------------------------------- PlanRecognitionBatches

TEST(PlanRecognitionBatches, SortedByShapeWithinTheLimitsEveryCropOnce) {
  // Widths at height 24 (scaled to 48: twice the width). Shapes: 0 wide
  // (1000: 2000 columns), 1..7 short (40..160: at least 320 columns each),
  // 8 the longest (3000: 6000 columns, more than a batch may hold).
  const std::vector<int> widths = {1000, 160, 40, 120, 80, 60, 100, 140, 3000};
  const std::vector<int> heights(widths.size(), 24);
  const std::vector<std::vector<size_t>> batches = PlanRecognitionBatches(widths, heights);
  // Short crops by shape, four to a batch (four of 320 columns fill 1280);
  // then the wide one alone, and the longest alone although it is over the
  // limit.
  const std::vector<std::vector<size_t>> expected = {{2, 5, 4, 6}, {3, 7, 1}, {0}, {8}};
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
  return a.from == b.from && a.to == b.to && a.ownFrom == b.ownFrom && a.ownTo == b.ownTo;
}

void PrintTo(const CropPiece& p, std::ostream* os) {
  *os << "[" << p.from << ", " << p.to << ") own [" << p.ownFrom << ", " << p.ownTo << ")";
}

namespace {

TEST(SplitLongCrop, AShortCropIsOnePiece) {
  EXPECT_EQ(SplitLongCrop(300, 48, {}), (std::vector<CropPiece>{{0, 300, 0, 300}}));
  // 320 x 24 scales to 640 columns: still one.
  EXPECT_EQ(SplitLongCrop(320, 24, {}), (std::vector<CropPiece>{{0, 320, 0, 320}}));
  EXPECT_TRUE(SplitLongCrop(0, 24, {}).empty());
}

TEST(SplitLongCrop, CutsFallInTheWidestGapNearTheEvenSplit) {
  // 1500 x 48 is 1500 columns: three pieces, split evenly at 500 and 1000.
  // Ink everywhere but a narrow gap at 510..513, a wider one at 480..489,
  // and one at 1010..1029 that reaches beyond half the height (24) from
  // 1000: cuts at 485 and at 1020 (the gap's middle, within reach).
  std::vector<bool> ink(1500, true);
  for (int x = 510; x < 514; ++x) ink[x] = false;
  for (int x = 480; x < 490; ++x) ink[x] = false;
  for (int x = 1010; x < 1030; ++x) ink[x] = false;
  const int context = 24;  // half the height
  EXPECT_EQ(SplitLongCrop(1500, 48, ink), (std::vector<CropPiece>{{0, 485 + context, 0, 485},
                                                                   {485 - context, 1020 + context, 485, 1020},
                                                                   {1020 - context, 1500, 1020, 1500}}));
}

TEST(SplitLongCrop, WithoutGapsTheSplitIsEven) {
  const std::vector<CropPiece> expected = {{0, 524, 0, 500}, {476, 1024, 500, 1000}, {976, 1500, 1000, 1500}};
  EXPECT_EQ(SplitLongCrop(1500, 48, std::vector<bool>(1500, true)), expected);
  EXPECT_EQ(SplitLongCrop(1500, 48, {}), expected);
}

TEST(SplitLongCrop, OwnPartsAreTheWholeCropInOrder) {
  for (int width : {641, 1000, 2500, 15000}) {
    for (int height : {12, 20, 48, 100}) {
      SCOPED_TRACE(::testing::Message() << width << " x " << height);
      std::vector<bool> ink(static_cast<size_t>(width), true);
      for (int x = 7; x < width; x += 13) ink[static_cast<size_t>(x)] = false;  // gaps between characters
      const std::vector<CropPiece> pieces = SplitLongCrop(width, height, ink);
      ASSERT_FALSE(pieces.empty());
      EXPECT_EQ(pieces.front().ownFrom, 0);
      EXPECT_EQ(pieces.back().ownTo, width);
      for (size_t i = 0; i < pieces.size(); ++i) {
        const CropPiece& p = pieces[i];
        EXPECT_LT(p.ownFrom, p.ownTo);
        EXPECT_LE(p.from, p.ownFrom);
        EXPECT_GE(p.to, p.ownTo);
        EXPECT_GE(p.from, 0);
        EXPECT_LE(p.to, width);
        if (i > 0) {
          EXPECT_EQ(p.ownFrom, pieces[i - 1].ownTo);
        }
        // No piece much wider than the limit once scaled.
        EXPECT_LE(RecognitionWidth(p.ownTo - p.ownFrom, height), kRecognitionPiece * 5 / 4);
      }
    }
  }
}

// ---------------------------------------------------------- RecognitionInput

float RecognitionValue(int v) { return static_cast<float>((v / 255.0 - 0.5) / 0.5); }

// The value at crop n, channel c, row y, column x of an n x 3 x 48 x width
// input.
float At(const std::vector<float>& input, int width, int n, int c, int y, int x) {
  return input[((static_cast<size_t>(n) * 3 + c) * kRecognitionHeight + y) * width + x];
}

TEST(RecognitionInput, CropsNormalisedAndPaddedWithZeroOnTheRight) {
  // A: 2 x 48, two columns of different colours, kept at its size.
  // B: 1 x 24 of one colour, scaled to 2 x 48.
  ColourImage a = Filled(2, 48, {0, 128, 255});
  for (int y = 0; y < 48; ++y) Put(a, 1, y, {255, 64, 32});
  const ColourImage b = Filled(1, 24, {40, 80, 120});
  const int width = 4;
  const std::vector<float> input = RecognitionInput({a, b}, width);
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

TEST(RecognitionInput, TallCropIsScaledDownToHeight48) {
  // 2 x 96, black above white: 1 x 48, black in rows 0..23, white below.
  ColourImage crop = Filled(2, 96, {0, 0, 0});
  FillRect(crop, 0, 48, 2, 96, {255, 255, 255});
  const int width = 3;
  const std::vector<float> input = RecognitionInput({crop}, width);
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

TEST(RecognitionInput, CropWiderThanTheBatchIsSqueezedNotCut) {
  // 10 x 48, black left half, white right half, into a batch 4 wide: the
  // whole crop fits, so the last column is white.
  ColourImage crop = Filled(10, 48, {0, 0, 0});
  FillRect(crop, 5, 0, 10, 48, {255, 255, 255});
  const std::vector<float> input = RecognitionInput({crop}, 4);
  ASSERT_EQ(input.size(), 3u * 48u * 4u);
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < 48; ++y) {
      SCOPED_TRACE(::testing::Message() << "channel " << c << " row " << y);
      EXPECT_NEAR(At(input, 4, 0, c, y, 0), -1.0f, 1e-6);
      EXPECT_NEAR(At(input, 4, 0, c, y, 3), 1.0f, 1e-6);
    }
  }
}

TEST(RecognitionInput, EmptyCropLeavesItsPlanesZero) {
  const ColourImage crop = Filled(2, 48, {255, 255, 255});
  const std::vector<float> input = RecognitionInput({ColourImage(), crop}, 2);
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
