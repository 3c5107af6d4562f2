// The recogniser's arithmetic around its two models: the detection input's
// size and values, text boxes from the detection map, the recognition
// input, greedy decoding of the recognition scores, and reading order.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <utility>
#include <string>
#include <vector>

#include "tests/unit/ocr/TestPictures.h"
#include "ocr/OcrDetect.h"
#include "ocr/OcrImage.h"
#include "ocr/OcrLayout.h"
#include "ocr/OcrRecognize.h"

namespace {


// ------------------------------------------------------ ChooseDetectionSize

struct SizeCase {
  const char* name;
  int width, height, textHeight;
  DetectionSize expected;  // width, height, contentWidth, contentHeight
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class ChooseDetectionSizeRows : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ChooseDetectionSizeRows, ScalesThePictureAndAlignsTheCanvas) {
  const SizeCase& c = GetParam();
  const DetectionSize size = ChooseDetectionSize(c.width, c.height, c.textHeight);
  EXPECT_EQ(size.width, c.expected.width);
  EXPECT_EQ(size.height, c.expected.height);
  EXPECT_EQ(size.contentWidth, c.expected.contentWidth);
  EXPECT_EQ(size.contentHeight, c.expected.contentHeight);
  if (c.expected.width == 0) return;
  // What every non-empty size must satisfy: aligned sides, the content and
  // its margins inside them with less than one alignment step to spare, and
  // the longer side within the limit.
  EXPECT_EQ(size.width % kDetectionAlign, 0);
  EXPECT_EQ(size.height % kDetectionAlign, 0);
  EXPECT_GE(size.width, size.contentWidth + 2 * kDetectionMargin);
  EXPECT_GE(size.height, size.contentHeight + 2 * kDetectionMargin);
  EXPECT_LT(size.width, size.contentWidth + 2 * kDetectionMargin + kDetectionAlign);
  EXPECT_LT(size.height, size.contentHeight + 2 * kDetectionMargin + kDetectionAlign);
  EXPECT_LE(size.width, kDetectionMaxSide);
  EXPECT_LE(size.height, kDetectionMaxSide);
}

// room = kDetectionMaxSide - 2 * kDetectionMargin = 944 for the content.
INSTANTIATE_TEST_SUITE_P(
    Pictures, ChooseDetectionSizeRows,
    ::testing::Values(
        // 24 / 12 = 2: 400 x 100, canvas 416 x 116 -> 416 x 128.
        SizeCase{"SmallTextEnlargedTwice", 200, 50, 12, {416, 128, 400, 100}},
        // 24 / 6 = 4, held at the limit of 2.
        SizeCase{"TinyTextEnlargedAtMostTwice", 200, 50, 6, {416, 128, 400, 100}},
        // 24 / 16 = 1.5: 300 x 75, canvas 316 x 91 -> 320 x 96.
        SizeCase{"MidTextEnlargedToTheTargetHeight", 200, 50, 16, {320, 96, 300, 75}},
        // 200 x 50, canvas 216 x 66 -> 224 x 96.
        SizeCase{"TextAtTheTargetHeightKept", 200, 50, kDetectionTextHeight, {224, 96, 200, 50}},
        SizeCase{"TallTextNotShrunk", 200, 50, 40, {224, 96, 200, 50}},
        SizeCase{"UnknownTextHeightEnlargedByTheLimit", 200, 50, 0, {416, 128, 400, 100}},
        // 944 / 500 = 1.888 < 2: 944 x 566.4 -> 566, canvas 960 x 582 -> 608.
        SizeCase{"EnlargementStopsAtTheLongestSide", 500, 300, 0, {960, 608, 944, 566}},
        SizeCase{"ExactFitAtOneToOne", 944, 100, 24, {960, 128, 944, 100}},
        // 944 / 1000: 944 x 188.8 -> 189, canvas 960 x 205 -> 224.
        SizeCase{"SlightlyTooWideBroughtDown", 1000, 200, 24, {960, 224, 944, 189}},
        // 944 / 1920 = 0.49166: 944 x 531.
        SizeCase{"FullHdScreen", 1920, 1080, 12, {960, 576, 944, 531}},
        // 944 / 3840: 944 x 531, canvas 960 x 547 -> 576.
        SizeCase{"FourKScreen", 3840, 2160, 12, {960, 576, 944, 531}},
        // 944 / 30000: the short side rounds to 0 and is kept at 1 pixel.
        SizeCase{"VeryWideStrip", 30000, 10, 0, {960, 32, 944, 1}},
        SizeCase{"VeryTallStrip", 10, 30000, 0, {32, 960, 1, 944}},
        SizeCase{"OnePixel", 1, 1, 0, {32, 32, 2, 2}},
        SizeCase{"FiveByThree", 5, 3, 12, {32, 32, 10, 6}},
        SizeCase{"ZeroWidth", 0, 100, 12, {0, 0, 0, 0}},
        SizeCase{"ZeroHeight", 100, 0, 12, {0, 0, 0, 0}},
        SizeCase{"NegativeWidth", -5, 10, 12, {0, 0, 0, 0}},
        SizeCase{"NegativeHeight", 10, -5, 0, {0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------- EstimateTextHeight

TEST(EstimateTextHeight, IsTheMedianHeightOfTheBandsOfInkRows) {
  // White, 20 wide; dark bands of 14, 10 and 12 rows with blank rows
  // between; only some columns carry ink, as text does.
  ColourImage image = Filled(20, 48, {255, 255, 255});
  FillRect(image, 4, 3, 16, 17, {0, 0, 0});   // rows 3..16: 14
  FillRect(image, 4, 20, 16, 30, {0, 0, 0});  // rows 20..29: 10
  FillRect(image, 4, 33, 16, 45, {0, 0, 0});  // rows 33..44: 12
  EXPECT_EQ(EstimateTextHeight(image), 12);
}

TEST(EstimateTextHeight, BandsAtThePictureEdgesCount) {
  // Bands of 14 (from the top row), 5 and 13 (to the bottom row): the median
  // is 13; without the last band it would not be.
  ColourImage image = Filled(20, 40, {255, 255, 255});
  FillRect(image, 8, 0, 12, 14, {0, 0, 0});   // rows 0..13: 14
  FillRect(image, 8, 18, 12, 23, {0, 0, 0});  // rows 18..22: 5
  FillRect(image, 8, 27, 12, 40, {0, 0, 0});  // rows 27..39: 13
  EXPECT_EQ(EstimateTextHeight(image), 13);
}

TEST(EstimateTextHeight, LightTextOnDarkIsMeasuredToo) {
  ColourImage image = Filled(20, 30, {20, 20, 20});
  FillRect(image, 2, 4, 18, 13, {240, 240, 240});  // 9
  FillRect(image, 2, 16, 18, 25, {240, 240, 240});  // 9
  EXPECT_EQ(EstimateTextHeight(image), 9);
}

TEST(EstimateTextHeight, BlankOrEmptyPictureIsZero) {
  EXPECT_EQ(EstimateTextHeight(Filled(30, 20, {200, 200, 200})), 0);
  EXPECT_EQ(EstimateTextHeight(ColourImage()), 0);
}

// ----------------------------------------------------------- DetectionInput

// The detection network's statistics, blue, green, red.
constexpr double kMean[3] = {0.485, 0.456, 0.406};
constexpr double kDeviation[3] = {0.229, 0.224, 0.225};

double DetectionValue(int v, int channel) { return (v / 255.0 - kMean[channel]) / kDeviation[channel]; }

TEST(DetectionInput, BackgroundCanvasWithThePictureAtTheMarginInBlueGreenRedPlanes) {
  // 4 x 3: top and bottom rows in the background colour, two ink pixels in
  // the middle row; every channel different, so a swapped plane shows.
  const Pixel background = {200, 150, 100};
  ColourImage image = Filled(4, 3, background);
  Put(image, 0, 1, {10, 60, 250});
  Put(image, 2, 1, {255, 0, 128});
  DetectionSize size;
  size.width = 32;
  size.height = 32;
  size.contentWidth = 4;  // the picture's own size: no resampling
  size.contentHeight = 3;
  const std::vector<float> input = DetectionInput(image, size);
  ASSERT_EQ(input.size(), 3u * 32u * 32u);
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const int px = x - kDetectionMargin, py = y - kDetectionMargin;
        const bool inside = px >= 0 && px < 4 && py >= 0 && py < 3;
        const int v = inside ? image.bgr[(static_cast<size_t>(py) * 4 + px) * 3 + c] : background[c];
        ASSERT_NEAR(input[(static_cast<size_t>(c) * 32 + y) * 32 + x], DetectionValue(v, c), 1e-5)
            << "channel " << c << " at " << x << "," << y;
      }
    }
  }
}

TEST(DetectionInput, ThePictureIsResampledToTheContentSize) {
  // 3 x 2, white with a black right column, doubled to 6 x 4: the outer
  // columns keep their colours. The canvas is white: four of the six values
  // of the top and bottom rows are.
  ColourImage image = Filled(3, 2, {255, 255, 255});
  Put(image, 2, 0, {0, 0, 0});
  Put(image, 2, 1, {0, 0, 0});
  DetectionSize size;
  size.width = 32;
  size.height = 32;
  size.contentWidth = 6;
  size.contentHeight = 4;
  const std::vector<float> input = DetectionInput(image, size);
  ASSERT_EQ(input.size(), 3u * 32u * 32u);
  for (int c = 0; c < 3; ++c) {
    const float* plane = input.data() + static_cast<size_t>(c) * 32 * 32;
    for (int y = 0; y < 4; ++y) {
      SCOPED_TRACE(::testing::Message() << "channel " << c << " row " << y);
      const float* row = plane + static_cast<size_t>(y + kDetectionMargin) * 32 + kDetectionMargin;
      EXPECT_NEAR(row[-1], DetectionValue(255, c), 1e-5) << "canvas left of the picture";
      EXPECT_NEAR(row[0], DetectionValue(255, c), 1e-5) << "left column";
      EXPECT_NEAR(row[5], DetectionValue(0, c), 1e-5) << "right column";
      EXPECT_NEAR(row[6], DetectionValue(255, c), 1e-5) << "canvas right of the picture";
    }
    EXPECT_NEAR(plane[static_cast<size_t>(4 + kDetectionMargin) * 32 + kDetectionMargin + 5], DetectionValue(255, c),
                1e-5)
        << "canvas below the picture";
  }
}

// ----------------------------------------------------------- UnclipDistance

TEST(UnclipDistance, AreaTimesRatioOverPerimeter) {
  const struct {
    double width, height, ratio, expected;
  } rows[] = {
      {10, 4, 2.0, 10.0 * 4 * 2 / (2 * 14)},  // 2.857...
      {100, 20, 1.5, 12.5},                  // 3000 / 240
      {6, 6, 2.0, 3.0},                      // 72 / 24
      {6, 3, 2.0, 2.0},                      // 36 / 18
      {12, 4, 2.0, 3.0},                     // 96 / 32
      {6, 3, 0.0, 0.0},
      {0, 5, 2.0, 0.0},
      {5, 0, 2.0, 0.0},
      {-3, 5, 2.0, 0.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.width << " x " << row.height << " ratio " << row.ratio);
    EXPECT_DOUBLE_EQ(UnclipDistance(row.width, row.height, row.ratio), row.expected);
  }
}

// -------------------------------------------------- BoxesFromProbabilityMap

// A hand-made probability map of 96 x 64 values over a picture of 80 x 48
// placed at (kDetectionMargin, kDetectionMargin) at one to one: picture x =
// map x - 8. With the default unclip ratio of 2 a region of w x h map pixels
// grows by w * h / (w + h) on every side: 2 for 6 x 3, 3 for 12 x 4, 4 for
// 12 x 6.
class ProbabilityMap : public ::testing::Test {
 protected:
  ProbabilityMap() : values_(static_cast<size_t>(96) * 64, 0.0f) {
    size_.width = 96;
    size_.height = 64;
    size_.contentWidth = 80;
    size_.contentHeight = 48;
  }

  // Map pixels [x0, x1] x [y0, y1], inclusive.
  void Fill(int x0, int y0, int x1, int y1, float value) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) values_[static_cast<size_t>(y) * size_.width + x] = value;
  }

  std::vector<TextBox> Boxes(int sourceWidth = 80, int sourceHeight = 48,
                             const DetectionParams& params = DetectionParams()) const {
    return BoxesFromProbabilityMap(values_.data(), size_, sourceWidth, sourceHeight, params);
  }

  DetectionSize size_;
  std::vector<float> values_;
};

using Edges = std::array<int, 4>;  // left, top, right, bottom

std::vector<Edges> EdgesOf(const std::vector<TextBox>& boxes) {
  std::vector<Edges> edges;
  for (const TextBox& b : boxes) edges.push_back({b.left, b.top, b.right, b.bottom});
  return edges;
}

std::vector<float> ScoresOf(const std::vector<TextBox>& boxes) {
  std::vector<float> scores;
  for (const TextBox& b : boxes) scores.push_back(b.score);
  return scores;
}

TEST_F(ProbabilityMap, TwoSeparateRegionsGiveTwoBoxesInTheOrderFirstMet) {
  // A: 6 x 3 at map (12..17, 20..22), grows by 2. B: 12 x 4 at map
  // (30..41, 16..19), grows by 3. B's first row comes first although A is
  // further left.
  Fill(12, 20, 17, 22, 0.9f);
  Fill(30, 16, 41, 19, 0.8f);
  const std::vector<TextBox> boxes = Boxes();
  EXPECT_EQ(EdgesOf(boxes), (std::vector<Edges>{{30 - 3 - 8, 16 - 3 - 8, 42 + 3 - 8, 20 + 3 - 8},
                                                {12 - 2 - 8, 20 - 2 - 8, 18 + 2 - 8, 23 + 2 - 8}}));
  EXPECT_EQ(ScoresOf(boxes), (std::vector<float>{0.8f, 0.9f}));
}

TEST_F(ProbabilityMap, DiagonalNeighboursAreOneRegion) {
  // Two 6 x 3 blocks meeting at a corner, (25,22) and (26,23): one region
  // of 12 x 6 (grows by 4), half of whose rectangle is text, so its score is
  // 0.5 and the box threshold is lowered to keep it.
  Fill(20, 20, 25, 22, 1.0f);
  Fill(26, 23, 31, 25, 1.0f);
  DetectionParams params;
  params.boxThreshold = 0.4f;
  const std::vector<TextBox> boxes = Boxes(80, 48, params);
  EXPECT_EQ(EdgesOf(boxes), (std::vector<Edges>{{20 - 4 - 8, 20 - 4 - 8, 32 + 4 - 8, 26 + 4 - 8}}));
  EXPECT_EQ(ScoresOf(boxes), (std::vector<float>{0.5f}));
}

TEST_F(ProbabilityMap, BlocksOneColumnApartStaySeparate) {
  // The same blocks with the second moved right by one: no pixel of one
  // touches the other, so two regions of 6 x 3, each growing by 2.
  Fill(20, 20, 25, 22, 1.0f);
  Fill(27, 23, 32, 25, 1.0f);
  DetectionParams params;
  params.boxThreshold = 0.4f;
  const std::vector<TextBox> boxes = Boxes(80, 48, params);
  EXPECT_EQ(EdgesOf(boxes), (std::vector<Edges>{{20 - 2 - 8, 20 - 2 - 8, 26 + 2 - 8, 23 + 2 - 8},
                                                {27 - 2 - 8, 23 - 2 - 8, 33 + 2 - 8, 26 + 2 - 8}}));
  EXPECT_EQ(ScoresOf(boxes), (std::vector<float>{1.0f, 1.0f}));
}

TEST_F(ProbabilityMap, BoxesAreClippedToThePicture) {
  // Regions of 6 x 3 (growing by 2): one in the margin only, one at the
  // picture's left edge, one past its right and bottom edges.
  Fill(0, 0, 5, 2, 0.9f);     // picture x -8..-3 grown to -10..0: nothing left
  Fill(8, 30, 13, 32, 0.9f);  // left edge: -2 clipped to 0
  Fill(85, 54, 90, 56, 0.9f);  // right 85 and bottom 51 clipped to 80 and 48
  const std::vector<TextBox> boxes = Boxes();
  EXPECT_EQ(EdgesOf(boxes),
            (std::vector<Edges>{{0, 30 - 2 - 8, 14 + 2 - 8, 33 + 2 - 8}, {85 - 2 - 8, 54 - 2 - 8, 80, 48}}));
}

TEST_F(ProbabilityMap, RegionsThinnerThanMinSideAreNoise) {
  // Each region's value tells it apart in the scores.
  Fill(10, 10, 11, 19, 0.91f);  // 2 wide
  Fill(20, 10, 20, 10, 0.92f);  // a single pixel
  Fill(30, 10, 39, 11, 0.93f);  // 2 tall
  Fill(50, 10, 52, 12, 0.94f);  // 3 x 3: just thick enough
  EXPECT_EQ(ScoresOf(Boxes()), (std::vector<float>{0.94f}));
  DetectionParams thin;
  thin.minSide = 1;
  EXPECT_EQ(ScoresOf(Boxes(80, 48, thin)), (std::vector<float>{0.91f, 0.92f, 0.93f, 0.94f}));
}

TEST_F(ProbabilityMap, RegionsWhoseMeanIsBelowTheBoxThresholdAreDropped) {
  Fill(10, 10, 15, 12, 0.5f);  // text by the pixel threshold, too faint as a box
  Fill(30, 10, 35, 12, 0.7f);
  Fill(50, 10, 55, 12, 0.6f);  // exactly at the threshold: not below it
  EXPECT_EQ(ScoresOf(Boxes()), (std::vector<float>{0.7f, 0.6f}));
}

TEST_F(ProbabilityMap, TheScoreIsTheMeanOverTheRegion) {
  // 6 x 3 of 1.0 with its middle row at 0.4: (12 * 1.0 + 6 * 0.4) / 18 = 0.8.
  Fill(10, 10, 15, 12, 1.0f);
  Fill(10, 11, 15, 11, 0.4f);
  const std::vector<TextBox> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NEAR(boxes[0].score, 0.8f, 1e-6);
}

TEST_F(ProbabilityMap, ValuesAtThePixelThresholdAreNotText) {
  DetectionParams params;
  params.boxThreshold = 0.0f;
  Fill(10, 10, 15, 12, params.pixelThreshold);
  EXPECT_TRUE(Boxes(80, 48, params).empty());
  Fill(10, 10, 15, 12, params.pixelThreshold + 0.01f);
  EXPECT_EQ(Boxes(80, 48, params).size(), 1u);
}

TEST_F(ProbabilityMap, GrowthFollowsTheUnclipRatio) {
  // 6 x 3 at (20..25, 20..22): grows by 18 * ratio / 18 = ratio.
  Fill(20, 20, 25, 22, 0.9f);
  for (float ratio : {1.0f, 2.0f, 4.0f}) {
    SCOPED_TRACE(ratio);
    DetectionParams params;
    params.unclipRatio = ratio;
    const int grow = static_cast<int>(ratio);
    EXPECT_EQ(EdgesOf(Boxes(80, 48, params)),
              (std::vector<Edges>{{20 - grow - 8, 20 - grow - 8, 26 + grow - 8, 23 + grow - 8}}));
  }
}

TEST_F(ProbabilityMap, BoxesAreScaledBackToTheSourcePicture) {
  // 12 x 4 at (20..31, 20..23) grows by 3 to map [9, 35) x [9, 27); less the
  // margin, [1, 27) x [1, 19) in content pixels.
  Fill(20, 20, 31, 23, 0.9f);
  // Content 80 x 48 of a 160 x 96 picture: everything doubles.
  EXPECT_EQ(EdgesOf(Boxes(160, 96)), (std::vector<Edges>{{2 * 9, 2 * 9, 2 * 27, 2 * 19}}));
  // A 120 x 48 picture: x by 1.5, y as is.
  Fill(20, 20, 31, 23, 0.0f);
  Fill(21, 20, 32, 23, 0.9f);  // [10, 28) x [9, 19) in content pixels
  EXPECT_EQ(EdgesOf(Boxes(120, 48)), (std::vector<Edges>{{15, 9, 42, 19}}));
}

TEST_F(ProbabilityMap, NoMoreThanMaxBoxes) {
  Fill(10, 10, 15, 12, 0.91f);
  Fill(10, 20, 15, 22, 0.92f);
  Fill(10, 30, 15, 32, 0.93f);
  DetectionParams params;
  params.maxBoxes = 2;
  EXPECT_EQ(ScoresOf(Boxes(80, 48, params)), (std::vector<float>{0.91f, 0.92f}));
}

TEST_F(ProbabilityMap, EmptyMapOrSizeGivesNoBoxes) {
  EXPECT_TRUE(Boxes().empty());
  Fill(10, 10, 15, 12, 0.9f);
  EXPECT_TRUE(BoxesFromProbabilityMap(nullptr, size_, 80, 48).empty());
  EXPECT_TRUE(BoxesFromProbabilityMap(values_.data(), DetectionSize(), 80, 48).empty());
}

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

// ------------------------------------------------- GroupIntoLines, JoinLines

struct Placed {
  int left, top, right, bottom;
  std::wstring text;
};

struct LayoutCase {
  const char* name;
  std::vector<Placed> boxes;
  std::vector<std::vector<size_t>> lines;  // the boxes' indices line by line
  std::wstring text;
};

const LayoutCase kLayouts[] = {
    {"TwoLines",
     {{10, 10, 100, 30, L"Hello"}, {10, 40, 100, 60, L"World"}},
     {{0}, {1}},
     L"Hello\r\nWorld"},
    {"TwoColumnsSideBySide",
     // Right column first; its boxes sit 2 px lower than their neighbours.
     {{200, 12, 300, 32, L"1.50"},
      {10, 10, 100, 30, L"Price"},
      {200, 42, 300, 62, L"2.00"},
      {10, 40, 100, 60, L"Cost"}},
     {{1, 0}, {3, 2}},
     L"Price 1.50\r\nCost 2.00"},
    {"TiltedLineFalling",
     // Centres 20, 26, 32, 38, 44: each within half a height (10) of its
     // neighbour, the last 24 below the first. A line underneath stays apart.
     {{0, 10, 50, 30, L"one"},
      {60, 16, 110, 36, L"two"},
      {120, 22, 170, 42, L"three"},
      {180, 28, 230, 48, L"four"},
      {240, 34, 290, 54, L"five"},
      {0, 80, 290, 100, L"below"}},
     {{0, 1, 2, 3, 4}, {5}},
     L"one two three four five\r\nbelow"},
    {"TiltedLineRising",
     {{0, 34, 50, 54, L"one"},
      {60, 28, 110, 48, L"two"},
      {120, 22, 170, 42, L"three"},
      {180, 16, 230, 36, L"four"},
      {240, 10, 290, 30, L"five"}},
     {{0, 1, 2, 3, 4}},
     L"one two three four five"},
    {"TallTitleOverSmallText",
     // Title 40 tall, centre 20; small lines 12 tall, centres 56 and 72.
     {{0, 0, 300, 40, L"Title"}, {0, 50, 140, 62, L"small"}, {150, 50, 300, 62, L"print"}, {0, 66, 140, 78, L"next"}},
     {{0}, {1, 2}, {3}},
     L"Title\r\nsmall print\r\nnext"},
    {"SmallTextBesideATallTitle",
     // The note's centre is 12 below the title's: within half the title's
     // height. The line under the title is 32 below it.
     {{0, 0, 200, 40, L"Big"}, {210, 26, 300, 38, L"note"}, {0, 46, 100, 58, L"under"}},
     {{0, 1}, {2}},
     L"Big note\r\nunder"},
    {"BoxesInRandomOrder",
     {{120, 40, 170, 60, L"e"},
      {0, 10, 50, 30, L"a"},
      {240, 40, 290, 60, L"f"},
      {120, 10, 170, 30, L"b"},
      {0, 40, 50, 60, L"d"},
      {240, 10, 290, 30, L"c"}},
     {{1, 3, 5}, {4, 0, 2}},
     L"a b c\r\nd e f"},
    {"EmptyTextsSkipped",
     // An empty box inside a line, and a line of nothing but an empty box.
     {{0, 10, 50, 30, L"a"}, {60, 10, 110, 30, L""}, {120, 10, 170, 30, L"b"}, {0, 40, 50, 60, L""},
      {0, 70, 50, 90, L"c"}},
     {{0, 1, 2}, {3}, {4}},
     L"a b\r\nc"},
    {"OneBox", {{5, 5, 50, 25, L"only"}}, {{0}}, L"only"},
    {"NoBoxes", {}, {}, L""},
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LayoutRows : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutRows, LinesTopToBottomBoxesLeftToRight) {
  const LayoutCase& c = GetParam();
  std::vector<TextBox> boxes;
  std::vector<std::wstring> texts;
  for (const Placed& p : c.boxes) {
    TextBox box;
    box.left = p.left;
    box.top = p.top;
    box.right = p.right;
    box.bottom = p.bottom;
    box.score = 0.9f;
    boxes.push_back(box);
    texts.push_back(p.text);
  }
  EXPECT_EQ(GroupIntoLines(boxes), c.lines);
  EXPECT_EQ(JoinLines(boxes, texts), c.text);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutRows, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

}  // namespace
