// The recogniser's image side: BMP files to blue-green-red pixels, and the
// resampling, cropping and background/ink reading the models' inputs are
// built from.
#include "ocr/OcrImage.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "tests/unit/ocr/TestPictures.h"
#include "testkit/BmpBuilder.h"

namespace {

using bmptest::BmpShape;
using bmptest::Colours;
using bmptest::MakeBmp;
using bmptest::Put16;
using bmptest::Put32;

Pixel PixelAt(const ColourImage& image, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * image.width + x) * 3;
  return {image.bgr[at], image.bgr[at + 1], image.bgr[at + 2]};
}

Pixel FromRgb(std::uint32_t rgb) {
  return {static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>((rgb >> 16) & 0xFF)};
}


// ---------------------------------------------------------------- DecodeBmp

// 3 x 2 picture: the three primaries (a swapped channel shows), a colour
// whose three channels all differ, white and black (a flipped or shifted row
// shows). Three pixels of 24 bits make rows that need padding.
Colours Sample() {
  Colours c;
  c.width = 3;
  c.height = 2;
  c.rgb = {0xFF0000, 0x00FF00, 0x0000FF,   // red green blue
           0x306090, 0xFFFFFF, 0x000000};  // mixed white black
  return c;
}

struct ShapeCase {
  const char* name;
  BmpShape shape;
  int tolerance;  // 16-bit pixels lose the low bits of each channel
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class DecodeShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(DecodeShapes, GivesTheColoursTopRowFirstInBlueGreenRedOrder) {
  const ShapeCase& c = GetParam();
  const Colours sample = Sample();
  DecodedBmp decoded = DecodeBmp(MakeBmp(sample, c.shape));
  ASSERT_EQ(decoded.error, "");
  ASSERT_EQ(decoded.image.width, 3);
  ASSERT_EQ(decoded.image.height, 2);
  ASSERT_EQ(decoded.image.bgr.size(), 3u * 2u * 3u);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      const Pixel expected = FromRgb(sample.At(x, y));
      const Pixel actual = PixelAt(decoded.image, x, y);
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], expected[k], c.tolerance) << "pixel " << x << "," << y << " channel " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DecodeShapes,
    ::testing::Values(ShapeCase{"CaptureLayout32", {44, 32, false, false}, 0},
                      ShapeCase{"CaptureLayout24", {44, 24, false, false}, 0},
                      ShapeCase{"CaptureLayout16", {44, 16, false, false}, 5},
                      ShapeCase{"Standard32BottomUp", {40, 32, false, false}, 0},
                      ShapeCase{"Standard32TopDown", {40, 32, true, false}, 0},
                      ShapeCase{"Standard24TopDown", {40, 24, true, false}, 0},
                      ShapeCase{"Standard16TopDown", {40, 16, true, false}, 5},
                      ShapeCase{"Bitfields565After40ByteHeader", {40, 16, false, true}, 5},
                      ShapeCase{"Bitfields32After40ByteHeader", {40, 32, true, true}, 0},
                      ShapeCase{"V3HeaderBitfields565", {56, 16, false, true}, 5},
                      ShapeCase{"V4Header32", {108, 32, false, false}, 0},
                      ShapeCase{"V5HeaderBitfields565", {124, 16, true, true}, 5},
                      ShapeCase{"V5HeaderBitfields32", {124, 32, false, true}, 0},
                      ShapeCase{"V5Header24", {124, 24, false, false}, 0}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

TEST(DecodeBmp, SixteenBitChannelsReachTheirFullRange) {
  // A channel's largest value is 255 and zero stays 0, in 5-5-5 and 5-6-5:
  // the scaling is by the mask's maximum, not a bare shift.
  Colours c;
  c.width = 2;
  c.height = 1;
  c.rgb = {0xFFFFFF, 0x000000};
  for (bool bitfields : {false, true}) {
    SCOPED_TRACE(bitfields ? "5-6-5" : "5-5-5");
    DecodedBmp decoded = DecodeBmp(MakeBmp(c, {40, 16, false, bitfields}));
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.image.bgr, (std::vector<std::uint8_t>{255, 255, 255, 0, 0, 0}));
  }
}

TEST(DecodeBmp, AlphaByteOfScreenPixelsIsIgnored) {
  // Screen captures at 32 bits carry 0 or junk in the fourth byte.
  Colours c;
  c.width = 1;
  c.height = 1;
  c.rgb = {0x102030};
  ByteBuffer bmp = MakeBmp(c, {44, 32, false, false});
  bmp[58 + 3] = 0x7F;
  DecodedBmp decoded = DecodeBmp(bmp);
  ASSERT_EQ(decoded.error, "");
  EXPECT_EQ(decoded.image.bgr, (std::vector<std::uint8_t>{0x30, 0x20, 0x10}));
}

// An 8-bit file of one row: palette entries as 0x00RRGGBB (stored blue,
// green, red, 0), the palette's length as written in the header (0 for all
// 256), and one index per pixel.
ByteBuffer PaletteBmp(const std::vector<std::uint32_t>& palette, std::uint32_t clrUsed,
                      const std::vector<std::uint8_t>& indices) {
  ByteBuffer row(indices.begin(), indices.end());
  row.resize(static_cast<size_t>(BmpRowStride(indices.size(), 8)), 0);
  ByteBuffer b = MakeBmp(40, static_cast<int>(indices.size()), 1, 8, kBmpRgb, row, {}, palette);
  Put32(b, 46, clrUsed);
  return b;
}

TEST(DecodeBmp, EightBitPaletteIsLookedUp) {
  // Two entries: white and a colour whose channels differ, so a palette read
  // in the wrong byte order shows.
  DecodedBmp decoded = DecodeBmp(PaletteBmp({0xFFFFFF, 0x302010}, 2, {1, 0, 1}));
  ASSERT_EQ(decoded.error, "");
  ASSERT_EQ(decoded.image.width, 3);
  EXPECT_EQ(decoded.image.bgr, (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0xFF, 0xFF, 0xFF, 0x10, 0x20, 0x30}));
}

TEST(DecodeBmp, EightBitPaletteLengthZeroMeansAll256Entries) {
  std::vector<std::uint32_t> palette(256, 0);
  palette[200] = 0x0A0B0C;
  palette[255] = 0x605040;
  DecodedBmp decoded = DecodeBmp(PaletteBmp(palette, 0, {200, 255}));
  ASSERT_EQ(decoded.error, "");
  EXPECT_EQ(decoded.image.bgr, (std::vector<std::uint8_t>{0x0C, 0x0B, 0x0A, 0x40, 0x50, 0x60}));
}

TEST(DecodeBmp, MissingPaddingOfTheLastRowIsAccepted) {
  // 1 x 2 at 24 bits: rows of 3 bytes padded to 4; some writers drop the
  // final pad bytes.
  Colours c;
  c.width = 1;
  c.height = 2;
  c.rgb = {0x010203, 0xF0E0D0};
  ByteBuffer bmp = MakeBmp(c, {40, 24, true, false});
  bmp.resize(bmp.size() - 1);
  DecodedBmp decoded = DecodeBmp(bmp);
  ASSERT_EQ(decoded.error, "");
  EXPECT_EQ(decoded.image.bgr, (std::vector<std::uint8_t>{0x03, 0x02, 0x01, 0xD0, 0xE0, 0xF0}));
}

// One damaged file per row: each must be refused with its reason, never read
// out of bounds (the address sanitiser is not available here, so the rows
// are built so that an unchecked read would land past the buffer).
struct DamageCase {
  const char* name;
  void (*damage)(ByteBuffer&);
  const char* reason;
};

ByteBuffer Good() { return MakeBmp(Sample(), {44, 32, false, false}); }

const DamageCase kDamages[] = {
    {"Empty", [](ByteBuffer& b) { b.clear(); }, "the file is too short for a BMP header"},
    {"OnlyFileHeader", [](ByteBuffer& b) { b.resize(14); }, "the file is too short for a BMP header"},
    {"TruncatedInfoHeader", [](ByteBuffer& b) { b.resize(40); }, "the BMP header is truncated"},
    {"NotBm", [](ByteBuffer& b) { b[0] = 'P'; }, "the file is not a BMP image"},
    {"TinyInfoHeader", [](ByteBuffer& b) { Put32(b, 14, 12); }, "unsupported BMP info header"},
    {"InfoHeaderPastEnd", [](ByteBuffer& b) { Put32(b, 14, 0xFFFFFFF0u); }, "the BMP header is truncated"},
    {"HeaderOnlyFileOfAnEmptyClipboard", [](ByteBuffer& b) { b = bmptest::HeaderOnlyBmp(); },
     "the BMP image has no pixels"},
    {"NegativeWidth", [](ByteBuffer& b) { Put32(b, 18, static_cast<std::uint32_t>(-3)); },
     "the BMP image has no pixels"},
    {"ZeroHeight", [](ByteBuffer& b) { Put32(b, 22, 0); }, "the BMP image has no pixels"},
    {"AbsurdWidth", [](ByteBuffer& b) { Put32(b, 18, 0x7FFFFFFF); }, "the BMP image is too large"},
    {"MostNegativeHeight", [](ByteBuffer& b) { Put32(b, 22, 0x80000000u); }, "the BMP image is too large"},
    {"TooManyPixels",
     [](ByteBuffer& b) {
       Put32(b, 18, 30000);
       Put32(b, 22, 30000);
     },
     "the BMP image is too large"},
    {"PixelsTruncated", [](ByteBuffer& b) { b.resize(b.size() - 5); }, "the BMP pixel data is truncated"},
    {"HeightBeyondData", [](ByteBuffer& b) { Put32(b, 22, 1000); }, "the BMP pixel data is truncated"},
    {"OffsetPastEnd", [](ByteBuffer& b) { Put32(b, 10, 0xFFFFFF00u); }, "the BMP pixel data is truncated"},
    {"OffsetIntoHeader", [](ByteBuffer& b) { Put32(b, 10, 20); }, "the BMP pixel offset points into its header"},
    {"FourBitDepth", [](ByteBuffer& b) { Put16(b, 28, 4); }, "unsupported BMP bit depth"},
    {"ZeroBitDepth", [](ByteBuffer& b) { Put16(b, 28, 0); }, "unsupported BMP bit depth"},
    {"RleCompression", [](ByteBuffer& b) { Put32(b, 30, 1); }, "unsupported BMP compression"},
    {"BitfieldsAt24Bits",
     [](ByteBuffer& b) {
       Put16(b, 28, 24);
       Put32(b, 30, 3);
     },
     "unsupported BMP compression"},
    {"BitfieldsWithoutRoomForMasks", [](ByteBuffer& b) { Put32(b, 30, 3); }, "the BMP colour masks are truncated"},
    {"BitfieldsMaskWithAHole",
     [](ByteBuffer& b) {
       // A 52-byte header holds its masks; the red one has a hole.
       Put32(b, 14, 52);
       Put32(b, 10, 14 + 52);
       Put32(b, 30, 3);
       Put32(b, 54, 0x00FF00FF);
       Put32(b, 58, 0x0000FF00);
       Put32(b, 62, 0x000000FF);
     },
     "the BMP colour masks are damaged"},
    {"EightBitPaletteTooLong",
     [](ByteBuffer& b) {
       Put16(b, 28, 8);
       Put32(b, 46, 100000);
     },
     "the BMP palette is damaged"},
    {"EightBitPalettePastThePixels",
     [](ByteBuffer& b) {
       // Four entries would run from 58 to 74, over the pixels at 58.
       Put16(b, 28, 8);
       Put32(b, 46, 4);
     },
     "the BMP palette is truncated"},
    {"EightBitRle", [](ByteBuffer& b) {
       Put16(b, 28, 8);
       Put32(b, 30, 1);
     },
     "unsupported BMP compression"},
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DecodeDamaged : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DecodeDamaged, IsRefusedWithItsReason) {
  ByteBuffer bmp = Good();
  GetParam().damage(bmp);
  DecodedBmp decoded = DecodeBmp(bmp);
  EXPECT_EQ(decoded.error, GetParam().reason);
  EXPECT_EQ(decoded.image.width, 0);
  EXPECT_EQ(decoded.image.height, 0);
  EXPECT_TRUE(decoded.image.bgr.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, DecodeDamaged, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// ----------------------------------------------------------- ResizeBilinear

TEST(ResizeBilinear, SameSizeIsAnExactCopy) {
  ColourImage image = Filled(4, 3, {0, 0, 0});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) Put(image, x, y, {x * 60, y * 100, 255 - 17 * (x + 4 * y)});
  ColourImage same = ResizeBilinear(image, 4, 3);
  EXPECT_EQ(same.width, 4);
  EXPECT_EQ(same.height, 3);
  EXPECT_EQ(same.bgr, image.bgr);
}

TEST(ResizeBilinear, WideningKeepsTheEndColoursAndBlendsBetween) {
  // 2 x 1 to 4 x 3. Centres on centres: output x maps to (x + 0.5) / 2 - 0.5
  // = -0.25, 0.25, 0.75, 1.25; clamped at the ends, so the outer pixels keep
  // the end colours and the inner ones are 1/4 and 3/4 of the way across.
  ColourImage image = Filled(2, 1, {0, 100, 200});
  Put(image, 1, 0, {200, 100, 0});
  ColourImage wide = ResizeBilinear(image, 4, 3);
  ASSERT_EQ(wide.width, 4);
  ASSERT_EQ(wide.height, 3);
  const Pixel expected[4] = {{0, 100, 200}, {50, 100, 150}, {150, 100, 50}, {200, 100, 0}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(wide, x, y), expected[x]) << x << "," << y;
}

TEST(ResizeBilinear, HalvingAveragesNeighbourPairs) {
  // 4 x 2 to 2 x 1: output pixel x samples source x = 2x + 0.5, the middle
  // of each pair, and the output row samples halfway between the two rows:
  // each output pixel is the mean of a 2 x 2 block.
  ColourImage image = Filled(4, 2, {0, 0, 0});
  Put(image, 0, 0, {10, 20, 30});
  Put(image, 1, 0, {30, 40, 50});
  Put(image, 2, 0, {100, 100, 100});
  Put(image, 3, 0, {200, 200, 200});
  Put(image, 0, 1, {30, 40, 50});
  Put(image, 1, 1, {50, 60, 70});
  Put(image, 2, 1, {120, 120, 120});
  Put(image, 3, 1, {220, 220, 220});
  ColourImage half = ResizeBilinear(image, 2, 1);
  ASSERT_EQ(half.width, 2);
  ASSERT_EQ(half.height, 1);
  EXPECT_EQ(PixelAt(half, 0, 0), (Pixel{(10 + 30 + 30 + 50) / 4, (20 + 40 + 40 + 60) / 4, (30 + 50 + 50 + 70) / 4}));
  EXPECT_EQ(PixelAt(half, 1, 0), (Pixel{160, 160, 160}));  // (100 + 200 + 120 + 220) / 4
}

TEST(ResizeBilinear, SizesBelowOneOrAnEmptyPictureGiveAnEmptyPicture) {
  const ColourImage image = Filled(3, 2, {1, 2, 3});
  const struct {
    const char* name;
    ColourImage source;
    int width;
    int height;
  } rows[] = {
      {"zero width", image, 0, 5},      {"zero height", image, 5, 0},          {"negative width", image, -1, 5},
      {"negative height", image, 5, -4}, {"empty picture", ColourImage(), 4, 4},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ColourImage out = ResizeBilinear(row.source, row.width, row.height);
    EXPECT_EQ(out.width, 0);
    EXPECT_EQ(out.height, 0);
    EXPECT_TRUE(out.bgr.empty());
  }
}

// ---------------------------------------------------------------- CropImage

// 5 x 4, every pixel telling its own position.
ColourImage Numbered() {
  ColourImage image = Filled(5, 4, {0, 0, 0});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) Put(image, x, y, {x, y, 10 * y + x});
  return image;
}

struct CropCase {
  const char* name;
  int left, top, right, bottom;
  // What is left after clipping; an empty result when right <= left.
  int keptLeft, keptTop, keptRight, keptBottom;
};

void PrintTo(const CropCase& c, std::ostream* os) { *os << c.name; }

class CropRows : public ::testing::TestWithParam<CropCase> {};

TEST_P(CropRows, KeepsThePixelsInsideThePicture) {
  const CropCase& c = GetParam();
  const ColourImage image = Numbered();
  ColourImage crop = CropImage(image, c.left, c.top, c.right, c.bottom);
  const int width = c.keptRight - c.keptLeft, height = c.keptBottom - c.keptTop;
  if (width <= 0 || height <= 0) {
    EXPECT_EQ(crop.width, 0);
    EXPECT_EQ(crop.height, 0);
    EXPECT_TRUE(crop.bgr.empty());
    return;
  }
  ASSERT_EQ(crop.width, width);
  ASSERT_EQ(crop.height, height);
  ASSERT_EQ(crop.bgr.size(), static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      EXPECT_EQ(PixelAt(crop, x, y), PixelAt(image, c.keptLeft + x, c.keptTop + y)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, CropRows,
    ::testing::Values(CropCase{"Inside", 1, 1, 4, 3, 1, 1, 4, 3},
                      CropCase{"WholePicture", 0, 0, 5, 4, 0, 0, 5, 4},
                      CropCase{"OnePixel", 4, 3, 5, 4, 4, 3, 5, 4},
                      CropCase{"ClippedLeftAndTop", -3, -2, 2, 2, 0, 0, 2, 2},
                      CropCase{"ClippedRightAndBottom", 3, 2, 40, 40, 3, 2, 5, 4},
                      CropCase{"ClippedAllRound", -10, -10, 10, 10, 0, 0, 5, 4},
                      CropCase{"LeftOfThePicture", -5, 0, 0, 4, 0, 0, 0, 0},
                      CropCase{"BelowThePicture", 0, 4, 5, 9, 0, 0, 0, 0},
                      CropCase{"ZeroWidth", 2, 0, 2, 4, 0, 0, 0, 0},
                      CropCase{"Inverted", 3, 3, 1, 1, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<CropCase>& info) { return std::string(info.param.name); });

TEST(CropImage, OfAnEmptyPictureIsEmpty) {
  ColourImage crop = CropImage(ColourImage(), 0, 0, 10, 10);
  EXPECT_EQ(crop.width, 0);
  EXPECT_TRUE(crop.bgr.empty());
}

// ------------------------------------------------------------- BackgroundOf

TEST(BackgroundOf, IsTheMedianOfTopAndBottomRowsPerChannel) {
  // 3 x 4. Per channel the six border values are
  //   blue 50 0 200 | 50 255 50   -> 0 50 50 50 200 255 -> 50
  //   green 90 90 255 | 0 90 10   -> 0 10 90 90 90 255  -> 90
  //   red 0 30 30 | 30 255 30     -> 0 30 30 30 30 255  -> 30
  // (50, 90, 30) is no pixel of the picture: the channels are taken apart.
  // The two middle rows are white; were they counted, every median would
  // be 255.
  ColourImage image = Filled(3, 4, {255, 255, 255});
  Put(image, 0, 0, {50, 90, 0});
  Put(image, 1, 0, {0, 90, 30});
  Put(image, 2, 0, {200, 255, 30});
  Put(image, 0, 3, {50, 0, 30});
  Put(image, 1, 3, {255, 90, 255});
  Put(image, 2, 3, {50, 10, 30});
  const Bgr background = BackgroundOf(image);
  EXPECT_EQ(background.v[0], 50);
  EXPECT_EQ(background.v[1], 90);
  EXPECT_EQ(background.v[2], 30);
}

TEST(BackgroundOf, TextReachingAnEdgeRowDoesNotChangeIt) {
  // Dark page, light glyphs in the middle and two touching the bottom row.
  ColourImage image = Filled(6, 5, {40, 30, 20});
  for (int x = 1; x < 5; ++x) Put(image, x, 2, {230, 230, 230});
  Put(image, 2, 4, {230, 230, 230});
  Put(image, 3, 4, {230, 230, 230});
  const Bgr background = BackgroundOf(image);
  EXPECT_EQ(background.v[0], 40);
  EXPECT_EQ(background.v[1], 30);
  EXPECT_EQ(background.v[2], 20);
}

TEST(BackgroundOf, EmptyPictureIsBlack) {
  const Bgr background = BackgroundOf(ColourImage());
  EXPECT_EQ(background.v[0], 0);
  EXPECT_EQ(background.v[1], 0);
  EXPECT_EQ(background.v[2], 0);
}

// --------------------------------------------------------- DominantColourOf

TEST(DominantColourOf, IsTheColourOfMostPixelsWhateverTheEdgesShow) {
  // A dark editor between a grey bar on top and a blue bar at the bottom:
  // the edges' median would be neither.
  ColourImage image = Filled(300, 200, {30, 30, 30});
  FillRect(image, 0, 0, 300, 20, {45, 45, 45});
  FillRect(image, 0, 180, 300, 200, {204, 122, 0});
  FillRect(image, 10, 50, 200, 60, {212, 212, 212});
  const Bgr dominant = DominantColourOf(image);
  EXPECT_EQ(dominant.v[0], 30);
  EXPECT_EQ(dominant.v[1], 30);
  EXPECT_EQ(dominant.v[2], 30);
}

TEST(DominantColourOf, LargePicturesAreSampledAndTiesGoToTheLowerColour) {
  // 1000 x 1000, sampled every 3rd pixel: columns 0..500 one colour,
  // 501..999 another, 167 sampled columns each. Equal counts: the lower
  // colour wins.
  ColourImage image = Filled(1000, 1000, {200, 10, 10});
  FillRect(image, 0, 0, 501, 1000, {100, 10, 10});
  const Bgr dominant = DominantColourOf(image);
  EXPECT_EQ(dominant.v[0], 100);
  const Bgr empty = DominantColourOf(ColourImage());
  EXPECT_EQ(empty.v[0] + empty.v[1] + empty.v[2], 0);
}

// ------------------------------------------------------ MajorityColourOfRow

TEST(MajorityColourOfRow, IsTheColourOfMoreThanHalfTheRow) {
  // Rows 0..9: a blue bar across a dark page with white text on it, whose
  // pixels interleave with the bar's; rows 10..19: a panel over exactly
  // half of each row; rows 20..29: three colours, none over half.
  ColourImage image = Filled(100, 30, {30, 30, 30});
  FillRect(image, 0, 0, 100, 10, {204, 122, 0});
  for (int x = 10; x < 90; x += 3) FillRect(image, x, 2, x + 1, 8, {255, 255, 255});
  FillRect(image, 0, 10, 50, 20, {60, 60, 60});
  FillRect(image, 0, 20, 40, 30, {60, 60, 60});
  FillRect(image, 40, 20, 70, 30, {90, 90, 90});
  Bgr fill;
  ASSERT_TRUE(MajorityColourOfRow(image, 5, &fill));
  EXPECT_EQ(fill.v[0], 204);
  EXPECT_EQ(fill.v[1], 122);
  EXPECT_EQ(fill.v[2], 0);
  EXPECT_FALSE(MajorityColourOfRow(image, 15, &fill));
  EXPECT_FALSE(MajorityColourOfRow(image, 25, &fill));
  EXPECT_FALSE(MajorityColourOfRow(image, 30, &fill));
  EXPECT_FALSE(MajorityColourOfRow(ColourImage(), 0, &fill));
}

// ------------------------------------------------------------- InkProfileOf

std::vector<bool> Flags(int size, std::initializer_list<int> set) {
  std::vector<bool> flags(static_cast<size_t>(size), false);
  for (int i : set) flags[static_cast<size_t>(i)] = true;
  return flags;
}

struct InkCase {
  const char* name;
  Pixel background;
  Pixel ink;
};

void PrintTo(const InkCase& c, std::ostream* os) { *os << c.name; }

class InkRows : public ::testing::TestWithParam<InkCase> {};

TEST_P(InkRows, MarksTheColumnsAndRowsWithInkAndTheirHeight) {
  // 8 x 7; ink at (2,1), (3,2), (5,4): rows 1, 2 and 4 (3 is blank but lies
  // between), so the height runs from row 1 to row 4.
  const InkCase& c = GetParam();
  ColourImage image = Filled(8, 7, c.background);
  Put(image, 2, 1, c.ink);
  Put(image, 3, 2, c.ink);
  Put(image, 5, 4, c.ink);
  const InkProfile ink = InkProfileOf(image);
  EXPECT_EQ(ink.columns, Flags(8, {2, 3, 5}));
  EXPECT_EQ(ink.rows, Flags(7, {1, 2, 4}));
  EXPECT_EQ(ink.height, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, InkRows,
    ::testing::Values(InkCase{"DarkTextOnWhite", {255, 255, 255}, {0, 0, 0}},
                      InkCase{"LightTextOnDark", {30, 30, 30}, {220, 220, 220}},
                      InkCase{"RedTextOnWhiteDiffersInTwoChannels", {255, 255, 255}, {0, 0, 255}},
                      InkCase{"OneChannelAtTheInkDistance", {100, 100, 100}, {100, 100 + kInkDistance, 100}},
                      InkCase{"OneChannelBelowTheBackground", {200, 200, 200}, {200 - kInkDistance, 200, 200}}),
    [](const ::testing::TestParamInfo<InkCase>& info) { return std::string(info.param.name); });

TEST(InkProfileOf, ColoursCloserThanTheInkDistanceAreBackground) {
  // Anti-aliasing haze and a faint stripe: every channel one short of the
  // ink distance, above and below the background.
  ColourImage image = Filled(6, 5, {120, 120, 120});
  Put(image, 1, 2, {120 + kInkDistance - 1, 120 + kInkDistance - 1, 120 + kInkDistance - 1});
  Put(image, 4, 2, {120 - kInkDistance + 1, 120 - kInkDistance + 1, 120 - kInkDistance + 1});
  const InkProfile ink = InkProfileOf(image);
  EXPECT_EQ(ink.columns, Flags(6, {}));
  EXPECT_EQ(ink.rows, Flags(5, {}));
  EXPECT_EQ(ink.height, 0);
}

TEST(InkProfileOf, SingleInkRowHasHeightOne) {
  ColourImage image = Filled(4, 5, {255, 255, 255});
  Put(image, 0, 3, {0, 0, 0});
  Put(image, 3, 3, {0, 0, 0});
  const InkProfile ink = InkProfileOf(image);
  EXPECT_EQ(ink.columns, Flags(4, {0, 3}));
  EXPECT_EQ(ink.rows, Flags(5, {3}));
  EXPECT_EQ(ink.height, 1);
}

TEST(InkProfileOf, RulesAreNotText) {
  // 20 x 10 with a glyph at columns 5..7, rows 3..6; a level rule along row
  // 1 and an upright one at column 15 from top to bottom, as a table's
  // borders cross a box. The level rule marks no column, the upright one is
  // ink but neither is the text's height; each, alone, is text.
  ColourImage image = Filled(20, 10, {255, 255, 255});
  FillRect(image, 5, 3, 8, 7, {0, 0, 0});
  FillRect(image, 0, 1, 20, 2, {0, 0, 0});
  FillRect(image, 15, 0, 16, 10, {0, 0, 0});
  InkProfile ink = InkProfileOf(image, Bgr{{255, 255, 255}});
  EXPECT_EQ(ink.columns, Flags(20, {5, 6, 7, 15}));
  EXPECT_EQ(ink.rows, Flags(10, {3, 4, 5, 6}));
  EXPECT_EQ(ink.height, 4);
  EXPECT_EQ(ink.columnTop[5], 3);
  EXPECT_EQ(ink.columnBottom[5], 6);
  EXPECT_EQ(ink.columnTop[1], -1);

  ColourImage dashes = Filled(20, 10, {255, 255, 255});
  FillRect(dashes, 0, 4, 20, 6, {0, 0, 0});
  ink = InkProfileOf(dashes, Bgr{{255, 255, 255}});
  EXPECT_EQ(ink.columns, std::vector<bool>(20, true));
  EXPECT_EQ(ink.height, 2);

  ColourImage bar = Filled(20, 10, {255, 255, 255});
  FillRect(bar, 9, 0, 11, 10, {0, 0, 0});
  ink = InkProfileOf(bar, Bgr{{255, 255, 255}});
  EXPECT_EQ(ink.columns, Flags(20, {9, 10}));
  EXPECT_EQ(ink.height, 10);
}

TEST(InkProfileOf, EmptyPictureHasNoColumnsOrRows) {
  const InkProfile ink = InkProfileOf(ColourImage());
  EXPECT_TRUE(ink.columns.empty());
  EXPECT_TRUE(ink.rows.empty());
  EXPECT_EQ(ink.height, 0);
}

}  // namespace
