// Detection's arithmetic: the scale and tiles of a picture, the network's
// input for a tile, where a picture has ink, text cores from a tile's
// probability map, pieces of one line from neighbouring tiles joined, and
// boxes back in the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "tests/unit/ocr/TestPictures.h"
#include "ocr/OcrDetect.h"
#include "ocr/OcrImage.h"

namespace {

// ---------------------------------------------------- PlanDetection, tiles

TEST(TileStarts, CoverTheLengthOverlappingByAtLeastTheOverlapEvenlySpread) {
  const struct {
    int length, tile, overlap;
    std::vector<int> expected;
  } rows[] = {
      {100, 320, 64, {0}},
      {320, 320, 64, {0}},
      // 321: two tiles, the second ending at 321.
      {321, 320, 64, {0, 1}},
      // (1000 - 64) / 256 rounded up: 4 tiles, last start 680, spread by 226.67.
      {1000, 320, 64, {0, 226, 453, 680}},
      {576, 320, 64, {0, 256}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.length << " / " << row.tile);
    EXPECT_EQ(TileStarts(row.length, row.tile, row.overlap), row.expected);
  }
}

struct PlanCase {
  const char* name;
  int width, height, textHeight;
  double scale;
  size_t tiles;  // 1: the whole canvas at once
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class PlanDetectionRows : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanDetectionRows, ScaleFromTheTextAndTilesThatCoverTheCanvas) {
  const PlanCase& c = GetParam();
  const DetectionPlan plan = PlanDetection(c.width, c.height, c.textHeight);
  EXPECT_DOUBLE_EQ(plan.scale, c.scale);
  ASSERT_EQ(plan.tiles.size(), c.tiles);
  EXPECT_EQ(plan.canvasWidth, std::max(1, static_cast<int>(std::lround(c.width * c.scale))) + 2 * kDetectionMargin);
  EXPECT_EQ(plan.canvasHeight,
            std::max(1, static_cast<int>(std::lround(c.height * c.scale))) + 2 * kDetectionMargin);
  // Every tile is aligned and within the bound; together they cover every
  // canvas pixel; neighbours overlap by at least the overlap.
  std::vector<char> covered(static_cast<size_t>(plan.canvasWidth) * plan.canvasHeight, 0);
  for (const DetectionTile& t : plan.tiles) {
    EXPECT_EQ(t.width % kDetectionAlign, 0);
    EXPECT_EQ(t.height % kDetectionAlign, 0);
    if (c.tiles > 1) {
      EXPECT_LE(t.width, kDetectionTile);
      EXPECT_LE(t.height, kDetectionTile);
      EXPECT_LE(t.left + t.width, std::max(plan.canvasWidth, t.width));
      EXPECT_LE(t.top + t.height, std::max(plan.canvasHeight, t.height));
    } else {
      EXPECT_LE(static_cast<long long>(t.width) * t.height, kDetectionWholeBudget);
    }
    for (int y = t.top; y < std::min(t.top + t.height, plan.canvasHeight); ++y)
      for (int x = t.left; x < std::min(t.left + t.width, plan.canvasWidth); ++x)
        covered[static_cast<size_t>(y) * plan.canvasWidth + x] = 1;
  }
  EXPECT_EQ(std::count(covered.begin(), covered.end(), 0), 0) << "canvas pixels no tile covers";
  for (size_t i = 1; i < plan.tiles.size(); ++i) {
    const DetectionTile& a = plan.tiles[i - 1];
    const DetectionTile& b = plan.tiles[i];
    if (a.top == b.top) {
      EXPECT_GE(a.left + a.width - b.left, kDetectionOverlap) << "tile " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PlanDetectionRows,
    ::testing::Values(
        PlanCase{"OneLineOfSmallTextEnlargedTwice", 600, 120, 12, 2.0, 1},
        PlanCase{"TinyTextEnlargedAtMostTwice", 200, 50, 6, 2.0, 1},
        PlanCase{"TextAtTheTargetHeightKept", 200, 50, kDetectionTextHeight, 1.0, 1},
        PlanCase{"LargeTextInAPictureThatRunsAtOnceKeptAtItsSize", 800, 200, 48, 1.0, 1},
        PlanCase{"LargeTextOnALargePictureBroughtDown", 1800, 1000, 48, 0.5, 1},
        PlanCase{"HugeTextBroughtDownToTheLeast", 3600, 2000, 200, kDetectionMinScale, 1},
        // 2000 x 1200 at half size: 1024 x 640 aligned is over the budget.
        PlanCase{"LargeTextBroughtDownStillTooLargeForOneRun", 2000, 1200, 48, 0.5, 4 * 3},
        PlanCase{"UnknownTextHeightEnlargedByTheLimit", 200, 50, 0, 2.0, 1},
        // 14 px text on a full HD screen: 24 / 16 = 1.5, 2880 x 1620 plus
        // margins: 12 x 7 tiles of 320.
        PlanCase{"FullHdScreenOfSmallText", 1920, 1080, 16, 1.5, 12 * 7},
        PlanCase{"FourKScreenAtTheSameScale", 3840, 2160, 16, 1.5, 23 * 13},
        PlanCase{"EightKScreenOfLargeText", 7680, 4320, 48, 0.5, 15 * 9},
        // A strip one line tall: one row of tiles, each as tall as the
        // aligned canvas.
        PlanCase{"WideStripOfOneLine", 15000, 40, 20, 1.2, 71},
        PlanCase{"TallStrip", 40, 15000, 20, 1.2, 71},
        PlanCase{"OnePixel", 1, 1, 0, 2.0, 1},
        PlanCase{"FiveByThree", 5, 3, 12, 2.0, 1}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

TEST(PlanDetection, AnEmptyPictureHasNoTiles) {
  for (const auto& size : {std::array<int, 2>{0, 100}, {100, 0}, {-5, 10}, {10, -5}}) {
    const DetectionPlan plan = PlanDetection(size[0], size[1], 12);
    EXPECT_TRUE(plan.tiles.empty()) << size[0] << " x " << size[1];
  }
}

// ------------------------------------------------------- EstimateTextHeight

TEST(EstimateTextHeight, IsTheMedianHeightOfTheBandsOfInkRows) {
  // White, 20 wide; dark bands of 14, 10 and 12 rows with blank rows
  // between; only some columns carry ink, as text does.
  ColourImage image = Filled(20, 48, {255, 255, 255});
  FillRect(image, 4, 3, 16, 17, {0, 0, 0});   // rows 3..16: 14
  FillRect(image, 4, 20, 16, 30, {0, 0, 0});  // rows 20..29: 10
  FillRect(image, 4, 33, 16, 45, {0, 0, 0});  // rows 33..44: 12
  EXPECT_EQ(EstimateTextHeight(image, DominantColourOf(image)), 12);
}

TEST(EstimateTextHeight, BandsAtThePictureEdgesCount) {
  // Bands of 14 (from the top row), 5 and 13 (to the bottom row): the median
  // is 13; without the last band it would not be.
  ColourImage image = Filled(20, 40, {255, 255, 255});
  FillRect(image, 8, 0, 12, 14, {0, 0, 0});   // rows 0..13: 14
  FillRect(image, 8, 18, 12, 23, {0, 0, 0});  // rows 18..22: 5
  FillRect(image, 8, 27, 12, 40, {0, 0, 0});  // rows 27..39: 13
  EXPECT_EQ(EstimateTextHeight(image, DominantColourOf(image)), 13);
}

TEST(EstimateTextHeight, LightTextOnDarkIsMeasuredToo) {
  ColourImage image = Filled(20, 30, {20, 20, 20});
  FillRect(image, 2, 4, 18, 13, {240, 240, 240});  // 9
  FillRect(image, 2, 16, 18, 25, {240, 240, 240});  // 9
  EXPECT_EQ(EstimateTextHeight(image, DominantColourOf(image)), 9);
}

TEST(EstimateTextHeight, BlankOrEmptyPictureIsZero) {
  EXPECT_EQ(EstimateTextHeight(Filled(30, 20, {200, 200, 200}), Bgr()), 0);
  EXPECT_EQ(EstimateTextHeight(ColourImage(), Bgr()), 0);
}

// ------------------------------------------------------- FillDetectionInput

// The detection network's statistics, blue, green, red.
constexpr double kMean[3] = {0.485, 0.456, 0.406};
constexpr double kDeviation[3] = {0.229, 0.224, 0.225};

double DetectionValue(int v, int channel) { return (v / 255.0 - kMean[channel]) / kDeviation[channel]; }

// A plan of one tile of tileWidth x tileHeight over a width x height picture
// at the given scale.
DetectionPlan OneTilePlan(int width, int height, double scale, int tileWidth, int tileHeight) {
  DetectionPlan plan;
  plan.scale = scale;
  plan.canvasWidth = static_cast<int>(width * scale) + 2 * kDetectionMargin;
  plan.canvasHeight = static_cast<int>(height * scale) + 2 * kDetectionMargin;
  plan.tiles.push_back({0, 0, tileWidth, tileHeight});
  return plan;
}

std::vector<float> Input(const ColourImage& image, const DetectionPlan& plan, const DetectionTile& tile) {
  std::vector<float> input(3 * static_cast<size_t>(tile.width) * tile.height, -100.0f);
  FillDetectionInput(image, plan, tile, BackgroundOf(image), input.data());
  return input;
}

TEST(FillDetectionInput, BackgroundCanvasWithThePictureAtTheMarginInBlueGreenRedPlanes) {
  // 4 x 3: top and bottom rows in the background colour, two ink pixels in
  // the middle row; every channel different, so a swapped plane shows.
  const Pixel background = {200, 150, 100};
  ColourImage image = Filled(4, 3, background);
  Put(image, 0, 1, {10, 60, 250});
  Put(image, 2, 1, {255, 0, 128});
  const DetectionPlan plan = OneTilePlan(4, 3, 1.0, 32, 32);  // no resampling
  const std::vector<float> input = Input(image, plan, plan.tiles[0]);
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

TEST(FillDetectionInput, ThePictureIsResampledToTheContentSize) {
  // 3 x 2, white with a black right column, doubled to 6 x 4: the outer
  // columns keep their colours. The canvas is white: four of the six values
  // of the top and bottom rows are.
  ColourImage image = Filled(3, 2, {255, 255, 255});
  Put(image, 2, 0, {0, 0, 0});
  Put(image, 2, 1, {0, 0, 0});
  const DetectionPlan plan = OneTilePlan(3, 2, 2.0, 32, 32);
  const std::vector<float> input = Input(image, plan, plan.tiles[0]);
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

// ------------------------------------------------ CoresOfTile, BoxesFromCores

// A hand-made probability map of 96 x 64 values, one tile over a picture of
// 80 x 48 placed at (kDetectionMargin, kDetectionMargin) at one to one:
// picture x = map x - 8. With the default unclip ratio of 2 a region of w x h map pixels
// grows by w * h / (w + h) on every side: 2 for 6 x 3, 3 for 12 x 4, 4 for
// 12 x 6.
class ProbabilityMap : public ::testing::Test {
 protected:
  ProbabilityMap() : values_(static_cast<size_t>(96) * 64, 0.0f) {}

  // Map pixels [x0, x1] x [y0, y1], inclusive.
  void Fill(int x0, int y0, int x1, int y1, float value) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) values_[static_cast<size_t>(y) * 96 + x] = value;
  }

  // The boxes in a picture of sourceWidth x sourceHeight, whose content on
  // the canvas is 80 x 48.
  std::vector<TextBox> Boxes(int sourceWidth = 80, int sourceHeight = 48,
                             const DetectionParams& params = DetectionParams()) const {
    const DetectionPlan plan = OneTilePlan(sourceWidth, sourceHeight, 80.0 / sourceWidth, 96, 64);
    return BoxesFromCores(CoresOfTile(values_.data(), plan.tiles[0], 0, plan, params), plan, sourceWidth,
                          sourceHeight, params);
  }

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
  Fill(10, 10, 15, 12, 0.4f);  // text by the pixel threshold, too faint as a box
  Fill(30, 10, 35, 12, 0.7f);
  Fill(50, 10, 55, 12, 0.5f);  // exactly at the threshold: not below it
  EXPECT_EQ(ScoresOf(Boxes()), (std::vector<float>{0.7f, 0.5f}));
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
  // Content 80 x 48 of a 160 x 96 picture: everything doubles; of a
  // 240 x 144 picture, everything triples.
  EXPECT_EQ(EdgesOf(Boxes(160, 96)), (std::vector<Edges>{{2 * 9, 2 * 9, 2 * 27, 2 * 19}}));
  EXPECT_EQ(EdgesOf(Boxes(240, 144)), (std::vector<Edges>{{3 * 9, 3 * 9, 3 * 27, 3 * 19}}));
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
  const DetectionPlan plan = OneTilePlan(80, 48, 1.0, 96, 64);
  EXPECT_TRUE(CoresOfTile(nullptr, plan.tiles[0], 0, plan).empty());
  EXPECT_TRUE(CoresOfTile(values_.data(), DetectionTile(), 0, plan).empty());
  EXPECT_TRUE(BoxesFromCores(CoresOfTile(values_.data(), plan.tiles[0], 0, plan), DetectionPlan(), 80, 48).empty());
}

TEST(EstimateTextHeight, ColumnsSideBySideAreMeasuredApart) {
  // Two columns of 10-row lines, the right one's lines between the left
  // one's: read across the whole width every band would run into the next.
  ColourImage image = Filled(400, 130, {255, 255, 255});
  for (int top = 5; top < 120; top += 20) {
    FillRect(image, 10, top, 150, top + 10, {0, 0, 0});
    FillRect(image, 240, top + 8, 390, top + 18, {0, 0, 0});
  }
  EXPECT_EQ(EstimateTextHeight(image, DominantColourOf(image)), 10);
}

TEST(EstimateTextHeight, PanelsAndBarsAreNotText) {
  // An editor: a dark page, a grey bar across the top and a blue one across
  // the bottom (ink all across their rows), light lines of 12 rows between.
  ColourImage image = Filled(400, 200, {30, 30, 30});
  FillRect(image, 0, 0, 400, 30, {45, 45, 45});
  FillRect(image, 0, 180, 400, 200, {204, 122, 0});
  for (int top = 40; top < 170; top += 24) FillRect(image, 20, top, 300, top + 12, {212, 212, 212});
  EXPECT_EQ(EstimateTextHeight(image, DominantColourOf(image)), 12);
}

TEST(EstimateTextHeight, TheRulesOfATableAreNotText) {
  // A grid of three rows: borders and upright rules from top to bottom
  // (ink in every row between), lines of 10 rows in each cell.
  ColourImage image = Filled(175, 96, {255, 255, 255});
  for (int x : {14, 67, 106, 160}) FillRect(image, x, 10, x + 1, 86, {200, 200, 200});
  for (int y : {10, 35, 60, 85}) FillRect(image, 14, y, 161, y + 1, {200, 200, 200});
  for (int top : {17, 42, 67}) {
    FillRect(image, 22, top, 58, top + 10, {0, 0, 0});
    FillRect(image, 75, top, 95, top + 10, {0, 0, 0});
    FillRect(image, 114, top, 150, top + 10, {0, 0, 0});
  }
  EXPECT_EQ(EstimateTextHeight(image, DominantColourOf(image)), 10);
}

// ------------------------------------------------------------------ InkGrid

TEST(InkGrid, TellsWhichRectanglesHoldInk) {
  ColourImage image = Filled(100, 60, {255, 255, 255});
  Put(image, 50, 30, {0, 0, 0});
  Put(image, 99, 59, {40, 40, 40});
  Put(image, 5, 5, {230, 230, 230});  // too close to the background to be ink
  const InkGrid grid = InkGridOf(image, BackgroundOf(image));
  const struct {
    int left, top, right, bottom;
    bool ink;
  } rows[] = {
      {0, 0, 100, 60, true},   {0, 0, 40, 20, false},  {48, 28, 52, 32, true},
      {96, 56, 100, 60, true}, {0, 0, 10, 10, false},  {60, 0, 90, 20, false},
      {50, 30, 50, 40, false},  // empty rectangle
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.left << "," << row.top << " - " << row.right << "," << row.bottom);
    EXPECT_EQ(HasInk(grid, row.left, row.top, row.right, row.bottom), row.ink);
  }
  EXPECT_FALSE(HasInk(InkGridOf(ColourImage(), Bgr()), 0, 0, 10, 10));
}

TEST(TilePictureRect, TheTilesOfAPlanSeeTheWholePicture) {
  const int width = 1000, height = 700;
  const DetectionPlan plan = PlanDetection(width, height, 12);
  ASSERT_GT(plan.tiles.size(), 1u);
  std::vector<int> seen(static_cast<size_t>(width) * height, 0);
  for (const DetectionTile& tile : plan.tiles) {
    const PictureRect r = TilePictureRect(plan, tile, width, height);
    EXPECT_LE(r.right, width);
    EXPECT_LE(r.bottom, height);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) seen[static_cast<size_t>(y) * width + x] = 1;
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0);
}

TEST(FillDetectionInput, ATileIsItsPartOfTheWholeCanvas) {
  // A picture with a gradient, scaled by 1.5: the input of a tile in the
  // middle of the canvas is the same as the same pixels of one input over
  // the whole canvas.
  ColourImage image = Filled(90, 60, {255, 255, 255});
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 90; ++x) Put(image, x, y, {x * 2, y * 4, (x + y) % 256});
  DetectionPlan plan = OneTilePlan(90, 60, 1.5, 160, 128);
  const std::vector<float> whole = Input(image, plan, plan.tiles[0]);
  const DetectionTile part = {64, 32, 64, 64};
  const std::vector<float> tile = Input(image, plan, part);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < part.height; ++y)
      for (int x = 0; x < part.width; ++x)
        ASSERT_NEAR(tile[(static_cast<size_t>(c) * part.height + y) * part.width + x],
                    whole[(static_cast<size_t>(c) * 128 + part.top + y) * 160 + part.left + x], 1e-5)
            << "channel " << c << " at " << x << "," << y;
}

// ---------------------------------------------------------------- Tiling

// Two tiles of 128 one above the other, overlapping by the overlap (64), on
// a canvas 192 tall.
DetectionPlan TwoTilesUpright() {
  DetectionPlan plan;
  plan.scale = 1.0;
  plan.canvasWidth = 128;
  plan.canvasHeight = 192;
  plan.tiles = {{0, 0, 128, 128}, {0, 64, 128, 128}};
  return plan;
}

std::vector<float> MapWith(int width, int height, int x0, int y0, int x1, int y1) {
  std::vector<float> map(static_cast<size_t>(width) * height, 0.0f);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) map[static_cast<size_t>(y) * width + x] = 0.9f;
  return map;
}

TEST(CoresOfTile, ALineCentredNearASharedSideBelongsToTheNeighbour) {
  const DetectionPlan plan = TwoTilesUpright();
  const struct {
    const char* what;
    int tile, y0, y1;
    bool kept;
  } rows[] = {
      // The tiles overlap in canvas rows 64..127. The first tile leaves to
      // the second the lines centred in its last kDetectionOwnMargin rows
      // (104..127), the second to the first those in its first ones (its
      // 0..23, the canvas's 64..87); lines centred between are kept by both.
      {"cut by the first tile's bottom", 0, 120, 127, false},
      {"centred in the first tile's own rows", 0, 80, 90, true},
      {"centred in the second tile's margin, seen by the first", 0, 100, 110, false},
      {"centred mid-overlap, seen by the first", 0, 92, 100, true},
      {"centred mid-overlap, seen by the second", 1, 28, 36, true},
      {"cut by the second tile's top", 1, 0, 6, false},
      {"centred in the first tile's margin, seen by the second", 1, 14, 22, false},
      {"centred at the second tile's bottom, the canvas's own", 1, 120, 127, true},
      {"at the first tile's top, the canvas's own", 0, 0, 6, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<float> map = MapWith(128, 128, 10, row.y0, 60, row.y1);
    EXPECT_EQ(CoresOfTile(map.data(), plan.tiles[row.tile], row.tile, plan).size(), row.kept ? 1u : 0u);
  }
}

TEST(CoresOfTile, ASliverAtASideSharedWithANeighbourBesideIsTheNeighbours) {
  DetectionPlan plan;
  plan.scale = 1.0;
  plan.canvasWidth = 192;
  plan.canvasHeight = 128;
  plan.tiles = {{0, 0, 128, 128}, {64, 0, 128, 128}};
  const struct {
    const char* what;
    int tile, x0, x1;
    bool kept;
  } rows[] = {
      // The tiles overlap in canvas columns 64..127; the neighbour sees
      // whole what lies within kDetectionOwnMargin (24) of the shared side.
      {"wholly in the first tile's last columns", 0, 108, 127, false},
      {"reaching into them from the left", 0, 60, 127, true},
      {"wholly in the second tile's first columns", 1, 0, 20, false},
      {"reaching out of them to the right", 1, 0, 60, true},
      {"at the first tile's left side, the canvas's own", 0, 0, 20, true},
      {"at the second tile's right side, the canvas's own", 1, 108, 127, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<float> map = MapWith(128, 128, row.x0, 50, row.x1, 60);
    EXPECT_EQ(CoresOfTile(map.data(), plan.tiles[row.tile], row.tile, plan).size(), row.kept ? 1u : 0u);
  }
}

TextCore Core(int minX, int minY, int maxX, int maxY, int tile, float score = 0.8f) {
  TextCore core;
  core.minX = minX;
  core.minY = minY;
  core.maxX = maxX;
  core.maxY = maxY;
  core.tile = tile;
  core.score = score;
  core.area = static_cast<double>(maxX - minX + 1) * (maxY - minY + 1);
  return core;
}

using Extent = std::array<int, 4>;

std::vector<Extent> ExtentsOf(const std::vector<TextCore>& cores) {
  std::vector<Extent> out;
  for (const TextCore& c : cores) out.push_back({c.minX, c.minY, c.maxX, c.maxY});
  return out;
}

TEST(MergeTileCores, PiecesOfOneLineInNeighbouringTilesAreOneCore) {
  // A line crossing three tiles (pieces overlapping in the overlaps), and
  // below it a line found whole in two tiles.
  const std::vector<TextCore> cores = {
      Core(10, 20, 300, 31, 0), Core(256, 21, 560, 30, 1), Core(512, 20, 700, 31, 2),
      Core(10, 60, 200, 71, 0), Core(10, 60, 200, 71, 3),
  };
  EXPECT_EQ(ExtentsOf(MergeTileCores(cores)), (std::vector<Extent>{{10, 20, 700, 31}, {10, 60, 200, 71}}));
}

TEST(MergeTileCores, LinesAboveOneAnotherOrApartStayApart) {
  const std::vector<TextCore> cores = {
      Core(10, 20, 300, 31, 0),
      Core(200, 30, 400, 41, 1),  // overlaps by 2 of 12 rows: the next line
      Core(310, 20, 400, 31, 1),  // same row, but a gap between
      Core(290, 20, 305, 31, 0),  // overlapping the first, but found beside it in its own tile
  };
  EXPECT_EQ(ExtentsOf(MergeTileCores(cores)), (std::vector<Extent>{{10, 20, 300, 31},
                                                                   {200, 30, 400, 41},
                                                                   {310, 20, 400, 31},
                                                                   {290, 20, 305, 31}}));
}

TEST(MergeTileCores, AJoinedCoreTakesTheHeightOfItsLargerPieces) {
  // A long piece of rows 20..31 and a short one cut at a tile's side that
  // reaches 10 rows lower (24..41, overlapping by 8 of its 18): upright the
  // extents weighted by area, score likewise.
  const std::vector<TextCore> cores = {Core(0, 20, 399, 31, 0, 0.9f), Core(390, 24, 409, 41, 1, 0.6f)};
  const std::vector<TextCore> merged = MergeTileCores(cores);
  ASSERT_EQ(merged.size(), 1u);
  // Areas 4800 and 360: top (20 * 4800 + 24 * 360) / 5160 = 20.28 -> 20,
  // bottom (31 * 4800 + 41 * 360) / 5160 = 31.70 -> 32.
  EXPECT_EQ(ExtentsOf(merged), (std::vector<Extent>{{0, 20, 409, 32}}));
  EXPECT_NEAR(merged[0].score, (0.9 * 4800 + 0.6 * 360) / 5160, 1e-5);
  EXPECT_TRUE(MergeTileCores({}).empty());
}

}  // namespace

// ------------------------------------------------------- SeparateLineBoxes

namespace {

TextBox BoxAround(PictureRect core, int grow) {
  TextBox box;
  box.left = core.left - grow;
  box.top = core.top - grow;
  box.right = core.right + grow;
  box.bottom = core.bottom + grow;
  box.core = core;
  box.keep = {box.left, box.top, box.right, box.bottom};
  box.score = 0.8f;
  return box;
}

using Rect = std::array<int, 4>;
Rect RectOf(const PictureRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// White paper with black "glyphs" 8 wide and 20 tall (rows 40..60) at the
// given lefts: text 20 high, so a gap of 6 columns parts two boxes.
ColourImage GlyphLine(const std::vector<int>& lefts, int width = 400) {
  ColourImage picture = Filled(width, 100, {255, 255, 255});
  for (int left : lefts) FillRect(picture, left, 40, left + 8, 60, {0, 0, 0});
  return picture;
}

TEST(SeparateLineBoxes, OverlappingBoxesOfALineKeepTheirOwnSideOfAWideGap) {
  // Glyphs at 100..138 and 150..188, a gap of 12 between; boxes grown by 10
  // overlap in 144..148.
  const ColourImage picture = GlyphLine({100, 110, 120, 130, 150, 160, 170, 180});
  const std::vector<TextBox> boxes =
      SeparateLineBoxes({BoxAround({102, 44, 136, 56}, 10), BoxAround({152, 44, 186, 56}, 10)}, picture);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(RectOf(boxes[0].keep), (Rect{92, 34, 144, 66}));
  EXPECT_EQ(RectOf(boxes[1].keep), (Rect{144, 34, 196, 66}));
}

TEST(SeparateLineBoxes, OverlappingBoxesWithoutAWideGapAreOneBox) {
  // The same glyphs 4 apart (less than kLineSplitGap of 20): one run of text.
  const ColourImage picture = GlyphLine({100, 110, 120, 130, 142, 152, 162, 172});
  const std::vector<TextBox> boxes =
      SeparateLineBoxes({BoxAround({102, 44, 136, 56}, 10), BoxAround({144, 44, 178, 56}, 10)}, picture);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ((Rect{boxes[0].left, boxes[0].top, boxes[0].right, boxes[0].bottom}), (Rect{92, 34, 188, 66}));
  EXPECT_EQ(RectOf(boxes[0].core), (Rect{102, 44, 178, 56}));
  EXPECT_EQ(RectOf(boxes[0].keep), (Rect{92, 34, 188, 66}));
}

TEST(SeparateLineBoxes, ACellsBorderBetweenIsNeithersAndARuleAtAnEdgeIsCut) {
  // Two cells: glyphs at 100..138 and 170..208, a border at 153..155 from
  // row 20 to 80, and a rule along row 30 under which both boxes reach.
  ColourImage picture = GlyphLine({100, 110, 120, 130, 170, 180, 190, 200});
  FillRect(picture, 153, 20, 155, 80, {0, 0, 0});
  FillRect(picture, 0, 30, 400, 31, {0, 0, 0});
  const std::vector<TextBox> boxes =
      SeparateLineBoxes({BoxAround({102, 44, 136, 56}, 20), BoxAround({172, 44, 206, 56}, 20)}, picture);
  ASSERT_EQ(boxes.size(), 2u);
  // The first keeps up to the middle of 138..153, the second from the middle
  // of 155..170; both keep nothing above the rule.
  EXPECT_EQ(RectOf(boxes[0].keep), (Rect{82, 31, 145, 76}));
  EXPECT_EQ(RectOf(boxes[1].keep), (Rect{162, 31, 226, 76}));
}

TEST(SeparateLineBoxes, BoxesOfOtherLinesOrApartAreLeftAsTheyAre) {
  ColourImage picture = GlyphLine({100, 110, 120, 130, 250, 260});
  FillRect(picture, 100, 70, 140, 90, {0, 0, 0});
  const std::vector<TextBox> input = {BoxAround({102, 44, 136, 56}, 10),   // a line
                                      BoxAround({102, 74, 136, 86}, 10),   // the line under it, overlapping
                                      BoxAround({252, 44, 266, 56}, 10)};  // apart on the first line
  const std::vector<TextBox> boxes = SeparateLineBoxes(input, picture);
  ASSERT_EQ(boxes.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(RectOf(boxes[i].keep), (Rect{input[i].left, input[i].top, input[i].right, input[i].bottom}));
  }
}

}  // namespace

// ------------------------------------------------------------ FitThinBoxes

namespace {

TextBox BoxAt(int left, int top, int right, int bottom) {
  TextBox box;
  box.left = left, box.top = top, box.right = right, box.bottom = bottom;
  box.core = {left, top, right, bottom};
  box.keep = box.core;
  return box;
}

TEST(FitThinBoxes, FragmentsOfAWordAreFittedToItsInkAndJoined) {
  // Text 14 high. A date of glyphs at 20..90, a monospaced space (10
  // columns), then a time stamp of glyphs 6 wide with gaps of 2 at
  // 100..194, rows 40..53; the network gave the date a box and the time
  // stamp two thin fragments over parts of it. Further on, a check box
  // (an outline) with a thin box over its middle, 6 columns from its label.
  ColourImage picture = Filled(420, 90, {255, 255, 255});
  for (int x = 20; x < 90; x += 8) FillRect(picture, x, 40, x + 6, 53, {0, 0, 0});
  for (int x = 100; x < 190; x += 8) FillRect(picture, x, 40, x + 6, 53, {0, 0, 0});
  FillRect(picture, 300, 40, 314, 54, {0, 0, 0});
  FillRect(picture, 302, 42, 312, 52, {255, 255, 255});
  FillRect(picture, 320, 40, 400, 53, {0, 0, 0});
  const std::vector<TextBox> found = {BoxAt(16, 36, 94, 57), BoxAt(110, 44, 118, 48), BoxAt(150, 45, 170, 48),
                                      BoxAt(303, 45, 311, 49), BoxAt(316, 36, 404, 57)};
  const std::vector<TextBox> fitted = FitThinBoxes(found, picture, 14);
  ASSERT_EQ(fitted.size(), found.size());
  // The date, the label: tall enough, as they were.
  EXPECT_EQ((Rect{fitted[0].left, fitted[0].top, fitted[0].right, fitted[0].bottom}), (Rect{16, 36, 94, 57}));
  EXPECT_EQ((Rect{fitted[4].left, fitted[4].top, fitted[4].right, fitted[4].bottom}), (Rect{316, 36, 404, 57}));
  // Each fragment: the time stamp's ink, a row beyond it above and below,
  // and not across the space to the date.
  for (int i : {1, 2}) {
    SCOPED_TRACE(i);
    EXPECT_EQ((Rect{fitted[i].left, fitted[i].top, fitted[i].right, fitted[i].bottom}), (Rect{100, 39, 194, 54}));
    EXPECT_EQ(RectOf(fitted[i].core), (Rect{100, 39, 194, 54}));
  }
  // The check box meets no other box once fitted: as it was found.
  EXPECT_EQ((Rect{fitted[3].left, fitted[3].top, fitted[3].right, fitted[3].bottom}), (Rect{303, 45, 311, 49}));
  // Joined, the two fragments are one box over the time stamp.
  const std::vector<TextBox> joined = SeparateLineBoxes(fitted, picture);
  const auto over = std::count_if(joined.begin(), joined.end(),
                                  [](const TextBox& b) { return b.left == 100 && b.right == 194; });
  EXPECT_EQ(over, 1);
  EXPECT_EQ(joined.size(), 4u);
}

TEST(FitThinBoxes, ALoneNarrowGlyphIsFittedToItsInk) {
  // Text 14 high. Two lone braces 7 wide and 20 tall (rows 36..55), the
  // network's boxes over their middles only: 9 rows (thin) and 13 (not
  // thin, but narrow). A wide lone glyph with a thin box over its middle
  // is no narrow glyph and meets no other box: as it was found. A box wider
  // than the text's height and not thin is left alone.
  ColourImage picture = Filled(220, 100, {255, 255, 255});
  FillRect(picture, 20, 36, 27, 56, {0, 0, 0});
  FillRect(picture, 60, 36, 67, 56, {0, 0, 0});
  FillRect(picture, 100, 40, 112, 54, {0, 0, 0});
  FillRect(picture, 140, 36, 147, 56, {0, 0, 0});
  const std::vector<TextBox> found = {BoxAt(18, 42, 29, 51), BoxAt(58, 40, 69, 53), BoxAt(99, 45, 113, 49),
                                      BoxAt(130, 40, 160, 53)};
  const std::vector<TextBox> fitted = FitThinBoxes(found, picture, 14);
  ASSERT_EQ(fitted.size(), found.size());
  EXPECT_EQ((Rect{fitted[0].left, fitted[0].top, fitted[0].right, fitted[0].bottom}), (Rect{18, 35, 29, 57}));
  EXPECT_EQ(RectOf(fitted[0].keep), (Rect{18, 35, 29, 57}));
  EXPECT_EQ((Rect{fitted[1].left, fitted[1].top, fitted[1].right, fitted[1].bottom}), (Rect{58, 35, 69, 57}));
  EXPECT_EQ((Rect{fitted[2].left, fitted[2].top, fitted[2].right, fitted[2].bottom}), (Rect{99, 45, 113, 49}));
  EXPECT_EQ((Rect{fitted[3].left, fitted[3].top, fitted[3].right, fitted[3].bottom}), (Rect{130, 40, 160, 53}));
}

TEST(FitThinBoxes, NothingChangesWithoutTextHeightOrInk) {
  const ColourImage blank = Filled(100, 50, {255, 255, 255});
  const std::vector<TextBox> thin = {BoxAt(10, 20, 40, 23)};
  const std::vector<TextBox> fitted = FitThinBoxes(thin, blank, 14);
  ASSERT_EQ(fitted.size(), 1u);
  EXPECT_EQ((Rect{fitted[0].left, fitted[0].top, fitted[0].right, fitted[0].bottom}), (Rect{10, 20, 40, 23}));
  ColourImage inked = blank;
  FillRect(inked, 10, 15, 40, 28, {0, 0, 0});
  EXPECT_EQ(FitThinBoxes(thin, inked, 0)[0].bottom, 23);
}

}  // namespace

// ---------------------------------------------------------- TakeInLowMarks

namespace {

Rect OuterOf(const TextBox& b) { return {b.left, b.top, b.right, b.bottom}; }

// Glyphs 8 wide, rows 40..60, in boxes 26 tall (rows 36..62): low ink is
// ink in rows 52 and under only.
void Glyphs(ColourImage* picture, std::initializer_list<int> lefts) {
  for (int left : lefts) FillRect(*picture, left, 40, left + 8, 60, {0, 0, 0});
}

TEST(TakeInLowMarks, UnderscoresBetweenWordsAndBeforeAQuoteJoinTheirLine) {
  // `ab__cde__"`: the network boxed `ab`, `cde` and the quote; the
  // underscores (rows 59..62) lie between them, outside every box.
  ColourImage picture = Filled(300, 100, {255, 255, 255});
  Glyphs(&picture, {20, 30, 64, 74, 84});
  FillRect(picture, 46, 59, 62, 62, {0, 0, 0});
  FillRect(picture, 96, 59, 112, 62, {0, 0, 0});
  FillRect(picture, 116, 40, 120, 46, {0, 0, 0});  // the quote, high
  const std::vector<TextBox> boxes =
      TakeInLowMarks({BoxAt(16, 36, 42, 62), BoxAt(60, 36, 96, 62), BoxAt(114, 36, 122, 62)}, picture);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(OuterOf(boxes[0]), (Rect{16, 36, 122, 63}));
  EXPECT_EQ(RectOf(boxes[0].keep), (Rect{16, 36, 122, 63}));
}

TEST(TakeInLowMarks, LeadingUnderscoresWidenTheirWord) {
  ColourImage picture = Filled(300, 100, {255, 255, 255});
  FillRect(picture, 10, 59, 26, 62, {0, 0, 0});
  Glyphs(&picture, {28, 38});
  const std::vector<TextBox> boxes = TakeInLowMarks({BoxAt(24, 36, 50, 62)}, picture);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(OuterOf(boxes[0]), (Rect{10, 36, 50, 63}));
}

TEST(TakeInLowMarks, RulesBordersAndPlainGapsLeaveBoxesAsTheyAre) {
  struct Row {
    const char* what;
    void (*draw)(ColourImage*);
  };
  const Row rows[] = {
      {"a plain word gap", [](ColourImage*) {}},
      {"a rule under the whole line",
       [](ColourImage* p) { FillRect(*p, 0, 64, 300, 66, {0, 0, 0}); }},
      {"a cell's border between, from above the line to below it",
       [](ColourImage* p) { FillRect(*p, 52, 20, 54, 80, {0, 0, 0}); }},
      {"a dash at mid-height", [](ColourImage* p) { FillRect(*p, 46, 49, 56, 51, {0, 0, 0}); }},
      {"a long low line after the second word, longer than underscores",
       [](ColourImage* p) { FillRect(*p, 90, 59, 250, 62, {0, 0, 0}); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ColourImage picture = Filled(300, 100, {255, 255, 255});
    Glyphs(&picture, {20, 30, 64, 74});
    row.draw(&picture);
    const std::vector<TextBox> input = {BoxAt(16, 36, 42, 62), BoxAt(60, 36, 86, 62)};
    const std::vector<TextBox> boxes = TakeInLowMarks(input, picture);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(OuterOf(boxes[0]), OuterOf(input[0]));
    EXPECT_EQ(OuterOf(boxes[1]), OuterOf(input[1]));
  }
}

TEST(TakeInLowMarks, UnderscoresJustUnderTheBoxAreTakenIn) {
  // `ab_cd`, glyphs in rows 40..59, the network's box ending tight at row
  // 60 (24 tall: low ink may end up to 4 rows under it). The underscore
  // lies under the box's own columns, between its glyphs, so no side
  // reaches it. The next line is boxed from row `below`.
  struct Row {
    const char* what;
    int underTop, underBottom;  // the underscore's rows, [top, bottom)
    int below;                  // the next line's box's top row
    void (*draw)(ColourImage*);
    int bottom;                 // the box's bottom after
  };
  const Row rows[] = {
      {"right under the box, the next line further down", 60, 61, 66, nullptr, 62},
      {"a free row between", 61, 62, 66, nullptr, 63},
      {"the next line's box begins a row under it: its top is the end", 60, 61, 61, nullptr, 61},
      {"in the next line's box: that line's", 60, 61, 60, nullptr, 60},
      {"too far under the box", 65, 66, 70, nullptr, 60},
      {"ink that runs on past the rows under the box", 60, 67, 70, nullptr, 60},
      {"a tall glyph below with no box of its own runs on from it", 60, 61, 70,
       [](ColourImage* p) { FillRect(*p, 30, 61, 36, 69, {0, 0, 0}); }, 60},
      {"a rule under all of the box's columns", 60, 61, 66,
       [](ColourImage* p) { FillRect(*p, 0, 60, 300, 61, {0, 0, 0}); }, 60},
      {"the bottom edge of a frame around the box's glyphs", 60, 61, 66,
       [](ColourImage* p) {
         FillRect(*p, 19, 34, 65, 35, {0, 0, 0});
         FillRect(*p, 19, 34, 20, 61, {0, 0, 0});
         FillRect(*p, 64, 34, 65, 61, {0, 0, 0});
         FillRect(*p, 19, 60, 65, 61, {0, 0, 0});
       }, 60},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ColourImage picture = Filled(300, 140, {255, 255, 255});
    Glyphs(&picture, {20, 30, 50, 60});
    FillRect(picture, 40, row.underTop, 48, row.underBottom, {0, 0, 0});
    if (row.draw) row.draw(&picture);
    FillRect(picture, 20, row.below + 4, 68, row.below + 20, {0, 0, 0});  // the next line
    const std::vector<TextBox> boxes =
        TakeInLowMarks({BoxAt(16, 36, 72, 60), BoxAt(16, row.below, 72, row.below + 24)}, picture);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(OuterOf(boxes[0]), (Rect{16, 36, 72, row.bottom}));
    EXPECT_EQ(boxes[0].keep.bottom, row.bottom);
    EXPECT_EQ(OuterOf(boxes[1]), (Rect{16, row.below, 72, row.below + 24}));
  }
}

TEST(TakeInLowMarks, TheLineBelowIsNotJoinedToAnUnderscoredOne) {
  ColourImage picture = Filled(300, 140, {255, 255, 255});
  Glyphs(&picture, {20, 30});
  FillRect(picture, 42, 59, 58, 62, {0, 0, 0});
  FillRect(picture, 20, 80, 70, 100, {0, 0, 0});  // the next line's text
  const std::vector<TextBox> boxes = TakeInLowMarks({BoxAt(16, 36, 42, 62), BoxAt(16, 76, 74, 102)}, picture);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(OuterOf(boxes[0]), (Rect{16, 36, 58, 63}));
  EXPECT_EQ(OuterOf(boxes[1]), (Rect{16, 76, 74, 102}));
}

}  // namespace

// --------------------------------------------------------- JoinUnmarkedInk

namespace {

// Two words of glyphs 8 wide in rows 40..60, boxed 16..42 and 100..126 in
// rows 36..62 (26 tall): the gap between the boxes is 42..100, 58 columns.
struct TwoWords {
  ColourImage picture = Filled(300, 120, {255, 255, 255});
  std::vector<TextBox> boxes = {BoxAt(16, 36, 42, 62), BoxAt(100, 36, 126, 62)};
  TwoWords() {
    Glyphs(&picture, {20, 30, 104, 114});
  }
};

TEST(JoinUnmarkedInk, InkBetweenTwoWordsThatNoBoxHoldsMakesThemOneBox) {
  struct Row {
    const char* what;
    void (*draw)(TwoWords*);
    std::vector<Rect> expected;  // left to right
  };
  const Row rows[] = {
      {"`==` at mid-height",
       [](TwoWords* w) {
         FillRect(w->picture, 60, 46, 70, 48, {0, 0, 0});
         FillRect(w->picture, 60, 52, 70, 54, {0, 0, 0});
       },
       {{16, 36, 126, 62}}},
      {"bars as tall as the line beside a colon: more than one upright line",
       [](TwoWords* w) {
         FillRect(w->picture, 60, 46, 62, 48, {0, 0, 0});
         FillRect(w->picture, 60, 54, 62, 56, {0, 0, 0});
         FillRect(w->picture, 78, 38, 80, 62, {0, 0, 0});
         FillRect(w->picture, 84, 38, 86, 62, {0, 0, 0});
       },
       {{16, 36, 126, 62}}},
      {"quotes high in the line and a colon",
       [](TwoWords* w) {
         FillRect(w->picture, 50, 40, 52, 46, {0, 0, 0});
         FillRect(w->picture, 62, 40, 64, 46, {0, 0, 0});
         FillRect(w->picture, 78, 46, 80, 48, {0, 0, 0});
         FillRect(w->picture, 78, 54, 80, 56, {0, 0, 0});
       },
       {{16, 36, 126, 62}}},
      {"a quote the network boxed alone, touching the second word",
       [](TwoWords* w) {
         FillRect(w->picture, 92, 40, 96, 46, {0, 0, 0});
         w->boxes.push_back(BoxAt(90, 38, 98, 48));
       },
       {{16, 36, 42, 62}, {90, 36, 126, 62}}},
      {"`==`, then a quote touching the second word: the quote goes with that word, and the line is one box",
       [](TwoWords* w) {
         FillRect(w->picture, 60, 46, 70, 48, {0, 0, 0});
         FillRect(w->picture, 60, 52, 70, 54, {0, 0, 0});
         FillRect(w->picture, 92, 40, 96, 46, {0, 0, 0});
         w->boxes.push_back(BoxAt(90, 38, 98, 48));
       },
       {{16, 36, 126, 62}}},
      {"a path's unmarked part between two marked ones, over five heights of the line",
       [](TwoWords* w) {
         w->boxes[1] = BoxAt(172, 36, 198, 62);
         FillRect(w->picture, 176, 40, 194, 60, {0, 0, 0});
         for (int x = 50; x < 166; x += 10) FillRect(w->picture, x, 44, x + 4, 56, {0, 0, 0});
       },
       {{16, 36, 198, 62}}},
      {"a candidate mark touching the first word",
       [](TwoWords* w) {
         FillRect(w->picture, 46, 44, 50, 58, {0, 0, 0});
         TextBox mark = BoxAt(42, 40, 54, 60);
         mark.candidate = true;
         w->boxes.push_back(mark);
       },
       {{16, 36, 54, 62}, {100, 36, 126, 62}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TwoWords words;
    row.draw(&words);
    std::vector<TextBox> boxes = JoinUnmarkedInk(words.boxes, words.picture);
    std::sort(boxes.begin(), boxes.end(), [](const TextBox& a, const TextBox& b) { return a.left < b.left; });
    ASSERT_EQ(boxes.size(), row.expected.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_EQ(OuterOf(boxes[i]), row.expected[i]);
      EXPECT_EQ(RectOf(boxes[i].keep), row.expected[i]);
      EXPECT_FALSE(boxes[i].candidate);
    }
  }
}

TEST(JoinUnmarkedInk, GapsWithoutTextOfTheLineStayApart) {
  struct Row {
    const char* what;
    void (*draw)(TwoWords*);
  };
  const Row rows[] = {
      {"a plain gap", [](TwoWords*) {}},
      {"a cell's border from above the line to below it",
       [](TwoWords* w) { FillRect(w->picture, 70, 20, 72, 80, {0, 0, 0}); }},
      {"an icon taller than the line", [](TwoWords* w) { FillRect(w->picture, 60, 30, 80, 64, {0, 0, 0}); }},
      {"the edge of a field framing the second word, within the line's rows",
       [](TwoWords* w) { FillRect(w->picture, 96, 37, 98, 60, {0, 0, 0}); }},
      {"a lone bar as tall as the line, drawn like such an edge",
       [](TwoWords* w) { FillRect(w->picture, 78, 38, 80, 62, {0, 0, 0}); }},
      {"a speck of fewer pixels than a quarter of the height",
       [](TwoWords* w) { FillRect(w->picture, 70, 50, 72, 53, {0, 0, 0}); }},
      {"ink a box of the line above holds",
       [](TwoWords* w) {
         FillRect(w->picture, 60, 38, 70, 44, {0, 0, 0});
         w->boxes.push_back(BoxAt(56, 0, 74, 44));
       }},
      {"ink in a gap wider than six heights",
       [](TwoWords* w) {
         w->boxes[1] = BoxAt(200, 36, 226, 62);
         FillRect(w->picture, 60, 46, 70, 54, {0, 0, 0});
       }},
      {"a short mark boxed alone, touching neither word",
       [](TwoWords* w) {
         FillRect(w->picture, 80, 40, 84, 46, {0, 0, 0});
         w->boxes.push_back(BoxAt(78, 38, 86, 48));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TwoWords words;
    row.draw(&words);
    const std::vector<TextBox> boxes = JoinUnmarkedInk(words.boxes, words.picture);
    ASSERT_EQ(boxes.size(), words.boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(OuterOf(boxes[i]), OuterOf(words.boxes[i]));
  }
}

}  // namespace

// ------------------------------------------------------------- MissedMarks

namespace {

TEST(MissedMarks, ALoneGlyphNoBoxCoversIsACandidate) {
  // Text 14 high. A detected word at 20..120 x 40..60; ink no box covers:
  // a glyph 7 x 14 (a closing brace), a speck, an upright rule, a long
  // stroke, and a glyph of the word sticking out under its box.
  ColourImage picture = Filled(400, 120, {255, 255, 255});
  FillRect(picture, 30, 44, 110, 56, {0, 0, 0});     // the word
  FillRect(picture, 200, 42, 207, 56, {0, 0, 0});    // the brace
  FillRect(picture, 250, 45, 252, 47, {0, 0, 0});    // a speck
  FillRect(picture, 300, 5, 302, 115, {0, 0, 0});    // a rule
  FillRect(picture, 320, 90, 395, 100, {0, 0, 0});   // a stroke 75 wide
  FillRect(picture, 60, 55, 64, 64, {0, 0, 0});      // a descender below the box
  TextBox word;
  word.left = 20, word.top = 40, word.right = 120, word.bottom = 60;
  const std::vector<TextBox> marks = MissedMarks(picture, Bgr{{255, 255, 255}}, {word}, 14);
  ASSERT_EQ(marks.size(), 1u);
  const TextBox& mark = marks[0];
  EXPECT_TRUE(mark.candidate);
  // Grown by 7 (0.5 x 14) left and right, 3 (0.2 x 14) above and below.
  EXPECT_EQ((Rect{mark.left, mark.top, mark.right, mark.bottom}), (Rect{193, 39, 214, 59}));
  EXPECT_EQ(RectOf(mark.core), (Rect{200, 42, 207, 56}));
  EXPECT_EQ(RectOf(mark.keep), (Rect{193, 39, 214, 59}));
}

TEST(MissedMarks, ACandidateKeepsNothingOfABoxItReachesInto) {
  // A word the network left unmarked between two marked ones, 4 columns
  // from the box after it: its box reaches 3 columns into that box.
  ColourImage picture = Filled(300, 60, {255, 255, 255});
  FillRect(picture, 100, 24, 128, 32, {0, 0, 0});
  TextBox after;
  after.left = 132, after.top = 18, after.right = 250, after.bottom = 38;
  const std::vector<TextBox> marks = MissedMarks(picture, Bgr{{255, 255, 255}}, {after}, 14);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].right, 135);
  EXPECT_EQ(marks[0].keep.right, 132);
  EXPECT_EQ(marks[0].keep.left, 93);
}

TEST(MissedMarks, TheEdgesOfAButtonAroundItsLabelAreNoMark) {
  // White text on a blue button on a white page: judged against the blue,
  // the page's white around the button is ink too, and none of it is near
  // the label's box but the part inside the button.
  ColourImage picture = Filled(70, 24, {255, 255, 255});
  FillRect(picture, 2, 2, 68, 22, {200, 120, 40});
  FillRect(picture, 20, 7, 50, 17, {255, 255, 255});
  TextBox label;
  label.left = 16, label.top = 4, label.right = 54, label.bottom = 20;
  EXPECT_TRUE(MissedMarks(picture, Bgr{{200, 120, 40}}, {label}, 20).empty());
}

TEST(MissedMarks, AGlyphOnABarAcrossThePageIsACandidate) {
  // A dark editor with a blue status bar across its bottom rows: a label
  // the network boxed and a lone letter it did not. Judged against the
  // editor's dark alone the whole bar is ink, far too large for a mark;
  // against the bar's own fill the letter stands alone. A panel's fill
  // over less than half the width stays ink, as before.
  ColourImage picture = Filled(400, 120, {30, 30, 30});
  FillRect(picture, 0, 90, 400, 112, {204, 122, 0});
  FillRect(picture, 40, 95, 100, 107, {255, 255, 255});   // the label
  FillRect(picture, 200, 95, 207, 107, {255, 255, 255});  // the letter
  FillRect(picture, 0, 20, 150, 60, {100, 100, 100});     // a side panel
  FillRect(picture, 60, 34, 67, 46, {255, 255, 255});     // a glyph on it
  TextBox label;
  label.left = 34, label.top = 92, label.right = 106, label.bottom = 110;
  const std::vector<TextBox> marks = MissedMarks(picture, Bgr{{30, 30, 30}}, {label}, 12);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(RectOf(marks[0].core), (Rect{200, 95, 207, 107}));
}

TEST(MissedMarks, NothingWithoutTextHeightOrInk) {
  const ColourImage blank = Filled(100, 50, {255, 255, 255});
  EXPECT_TRUE(MissedMarks(blank, Bgr{{255, 255, 255}}, {}, 14).empty());
  ColourImage mark = blank;
  FillRect(mark, 40, 10, 47, 24, {0, 0, 0});
  EXPECT_TRUE(MissedMarks(mark, Bgr{{255, 255, 255}}, {}, 0).empty());
  EXPECT_EQ(MissedMarks(mark, Bgr{{255, 255, 255}}, {}, 14).size(), 1u);
}

}  // namespace
