// The BMP layout every reader starts from: the row stride, the file header
// the writers put down, each header shape it lays out and each way it
// refuses bytes.
#include "platform/BmpLayout.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "testkit/BmpBuilder.h"

namespace {

using bmptest::MakeBmp;
using bmptest::Put16;
using bmptest::Put32;

// A row is width times bit count rounded up to whole 32-bit words: 33 pixels at 1 bit are 33 bits,
// rounded to 64 bits, 8 bytes; 5 at 24 bits are 15 bytes, padded to 16. The sizes are 64-bit, so
// 0xFFFFFFFF pixels at 24 bits give 0x2FFFFFFFD bytes rounded to 0x300000000 without wrapping;
// zero width gives zero.
TEST(BmpRowStride, RowsArePaddedToFourBytes) {
  struct Case {
    std::uint64_t width;
    unsigned bitCount;
    std::uint64_t stride;
  };
  const Case cases[] = {
      {1, 24, 4},   {3, 24, 12},  {4, 24, 12}, {5, 24, 16}, {1, 16, 4},   {2, 16, 4},         {3, 16, 8},
      {1, 32, 4},   {7, 32, 28},  {5, 8, 8},   {4, 8, 4},   {1, 1, 4},    {33, 1, 8},         {0, 24, 0},
      {0x7FFFFFFF, 32, 0x1FFFFFFFCull},         {0xFFFFFFFF, 24, 0x300000000ull},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BmpRowStride(c.width, c.bitCount), c.stride) << c.width << " pixels at " << c.bitCount << " bits";
}

TEST(PutBmpFileHeader, MagicSizeReservedAndOffset) {
  // Filled with 0xEE so the check shows exactly 14 bytes are written and the rest is left alone.
  ByteBuffer bytes(16, 0xEE);
  PutBmpFileHeader(bytes.data(), 0x01020304, 58);
  // 'BM', the file size little-endian, four zero reserved bytes, then the pixel offset.
  EXPECT_EQ(bytes, (ByteBuffer{'B', 'M', 0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0, 58, 0, 0, 0, 0xEE, 0xEE}));
}

TEST(ReadBmpHeaders, FieldsAsTheFileHoldsThem) {
  // ReadBmpHeaders returns what the bytes say without judging it: the negative height stays
  // negative, and planes 7 at offset 26 and coloursUsed 9 at offset 46 come back as set while the
  // result is still kNone. The file size 78 is 54 header bytes plus two rows of 12.
  ByteBuffer bytes = MakeBmp(40, 3, -2, 24, kBmpRgb, ByteBuffer(24, 0));
  Put16(bytes, 26, 7);
  Put32(bytes, 46, 9);
  BmpHeaders h;
  ASSERT_EQ(ReadBmpHeaders(bytes, &h), BmpRefusal::kNone);
  EXPECT_EQ(h.fileSize, 78u);
  EXPECT_EQ(h.pixelOffset, 54u);
  EXPECT_EQ(h.infoSize, 40u);
  EXPECT_EQ(h.width, 3);
  EXPECT_EQ(h.height, -2);
  EXPECT_EQ(h.planes, 7);
  EXPECT_EQ(h.bitCount, 24);
  EXPECT_EQ(h.compression, kBmpRgb);
  EXPECT_EQ(h.sizeImage, 24u);
  EXPECT_EQ(h.coloursUsed, 9u);
}

// 8 bits, one row of five indices, a palette of two colours.
ByteBuffer PaletteFile() {
  // Five 8-bit indices make a 5-byte row padded to 8; the two palette entries take 8 bytes after
  // the 54 header bytes, putting the rows at 62, and coloursUsed at offset 46 is set to 2 to
  // match.
  ByteBuffer bytes = MakeBmp(40, 5, 1, 8, kBmpRgb, ByteBuffer(8, 1), {}, {0xFFFFFF, 0x102030});
  Put32(bytes, 46, 2);
  return bytes;
}

TEST(ReadBmpLayout, EachHeaderShapeItLaysOut) {
  struct Case {
    const char* name;
    ByteBuffer bytes;
    int width, height;
    bool topDown;
    int bitCount;
    std::uint64_t pixelOffset, stride;
    std::uint32_t red, green, blue;
    std::uint32_t paletteEntries;
    bool lastRowPadded;
  };
  // The V5 header carries its own masks, here with blue in the top byte.
  ByteBuffer v5 = MakeBmp(124, 1, 1, 32, kBmpBitfields, ByteBuffer(4, 0), {0x000000FF, 0x0000FF00, 0xFF000000});
  // A 1 x 2 picture at 24 bits needs 4 + 4 bytes; dropping the last byte leaves the final row its
  // 3 pixel bytes but not its pad, which the layout accepts and flags in lastRowPadded.
  ByteBuffer unpadded = MakeBmp(40, 1, 2, 24, kBmpRgb, ByteBuffer(8, 0));
  unpadded.pop_back();
  // Each pixel offset follows from the header: 14 plus the header size (122 for V4, 138 for V5, 70
  // for 56 bytes), plus 12 mask bytes after a 40-byte header (66), or 4 bytes per palette entry
  // (62). Without bit fields, 24 and 32 bits get 8-8-8 masks and 16 bits 5-5-5; a palette picture
  // gets no masks.
  const Case cases[] = {
      {"the program's own 44-byte block", bmptest::ProgramBmp32(3, 2, std::vector<std::uint32_t>(6, 0)), 3, 2, false,
       32, 58, 12, 0xFF0000, 0xFF00, 0xFF, 0, true},
      {"40-byte header, 24 bits", MakeBmp(40, 3, 2, 24, kBmpRgb, ByteBuffer(24, 0)), 3, 2, false, 24, 54, 12,
       0xFF0000, 0xFF00, 0xFF, 0, true},
      {"negative height: top-down", MakeBmp(40, 1, -2, 32, kBmpRgb, ByteBuffer(8, 0)), 1, 2, true, 32, 54, 4,
       0xFF0000, 0xFF00, 0xFF, 0, true},
      {"16 bits BI_RGB: 5-5-5", MakeBmp(40, 3, 1, 16, kBmpRgb, ByteBuffer(8, 0)), 3, 1, false, 16, 54, 8, 0x7C00,
       0x03E0, 0x001F, 0, true},
      {"masks behind a 40-byte header",
       MakeBmp(40, 2, 1, 16, kBmpBitfields, ByteBuffer(4, 0), {0xF800, 0x07E0, 0x001F}), 2, 1, false, 16, 66, 4,
       0xF800, 0x07E0, 0x001F, 0, true},
      {"masks inside a 56-byte header",
       MakeBmp(56, 1, 1, 32, kBmpBitfields, ByteBuffer(4, 0), {0xFF0000, 0xFF00, 0xFF}), 1, 1, false, 32, 70, 4,
       0xFF0000, 0xFF00, 0xFF, 0, true},
      {"V4 header", MakeBmp(108, 1, 1, 24, kBmpRgb, ByteBuffer(4, 0)), 1, 1, false, 24, 122, 4, 0xFF0000, 0xFF00,
       0xFF, 0, true},
      {"V5 header with its masks", v5, 1, 1, false, 32, 138, 4, 0x000000FF, 0x0000FF00, 0xFF000000, 0, true},
      {"a zero mask is a channel that reads 0",
       MakeBmp(40, 1, 1, 32, kBmpBitfields, ByteBuffer(4, 0), {0xFF0000, 0, 0xFF}), 1, 1, false, 32, 66, 4,
       0xFF0000, 0, 0xFF, 0, true},
      {"8 bits with a palette", PaletteFile(), 5, 1, false, 8, 62, 8, 0, 0, 0, 2, true},
      {"last row without its padding", unpadded, 1, 2, false, 24, 54, 4, 0xFF0000, 0xFF00, 0xFF, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpLayout l;
    ASSERT_EQ(ReadBmpLayout(c.bytes, BmpLimits(), &l), BmpRefusal::kNone);
    EXPECT_EQ(l.width, c.width);
    EXPECT_EQ(l.height, c.height);
    EXPECT_EQ(l.topDown, c.topDown);
    EXPECT_EQ(l.bitCount, c.bitCount);
    EXPECT_EQ(l.pixelOffset, c.pixelOffset);
    EXPECT_EQ(l.stride, c.stride);
    EXPECT_EQ(l.redMask, c.red);
    EXPECT_EQ(l.greenMask, c.green);
    EXPECT_EQ(l.blueMask, c.blue);
    EXPECT_EQ(l.paletteEntries, c.paletteEntries);
    // The palette starts right after the 40-byte header when there is one; with no palette its
    // offset is 0.
    EXPECT_EQ(l.paletteOffset, c.paletteEntries ? 54u : 0u);
    EXPECT_EQ(l.lastRowPadded, c.lastRowPadded);
  }
}

// The buffer is taken by value, so each case changes its own copy of the shared file.
ByteBuffer With32(ByteBuffer bytes, size_t at, std::uint32_t value) {
  Put32(bytes, at, value);
  return bytes;
}

ByteBuffer With16(ByteBuffer bytes, size_t at, std::uint16_t value) {
  Put16(bytes, at, value);
  return bytes;
}

// Keeps only the first keep bytes.
ByteBuffer Cut(ByteBuffer bytes, size_t keep) {
  bytes.resize(keep);
  return bytes;
}

// For the last cases: an offset of 54 puts the rows inside the 58 header bytes; height 3 asks for
// 36 bytes of rows where 24 exist; with both sides at 0x7FFFFFFF the bytes needed, stride
// 0x1FFFFFFFC times that many rows, lie just under 2^64, and must still be reported as truncation.
TEST(ReadBmpLayout, EachRefusal) {
  // 3 x 2, 32 bits, the program's own layout: 58 + 24 bytes.
  const ByteBuffer good = bmptest::ProgramBmp32(3, 2, std::vector<std::uint32_t>(6, 0x123456));
  // Rows at 66: 14 + 40 header bytes, then three 4-byte masks at 54, 58 and 62; the gap and 17-bit
  // cases overwrite the first mask at 54.
  const ByteBuffer masks40 =
      MakeBmp(40, 1, 1, 16, kBmpBitfields, ByteBuffer(4, 0), {0xF800, 0x07E0, 0x001F});  // rows at 66
  // Limits shrunk so the same valid file trips them: 3 columns over a side limit of 2, 6 pixels
  // over a pixel limit of 5.
  BmpLimits small;
  small.maxSide = 2;
  BmpLimits fewPixels;
  fewPixels.maxPixels = 5;
  struct Case {
    const char* name;
    ByteBuffer bytes;
    BmpLimits limits;
    BmpRefusal refusal;
  };
  // 17 bytes are one short of the 18 needed to read the info header size, so that is kTooShort;
  // once the size is read, a header longer than the bytes is kHeaderTruncated. A negative width
  // counts as no pixels like zero, while an INT_MIN height is too large. 257 colours are more than
  // an 8-bit index reaches; 3 colours fill 54..66 and run over the rows at 62.
  const Case cases[] = {
      {"empty", ByteBuffer(), BmpLimits(), BmpRefusal::kTooShort},
      {"file header and three bytes of biSize", Cut(good, 17), BmpLimits(), BmpRefusal::kTooShort},
      {"no BM", With16(good, 0, 0x4D58), BmpLimits(), BmpRefusal::kNotBmp},
      {"12-byte core header", With32(good, 14, 12), BmpLimits(), BmpRefusal::kUnsupportedHeader},
      {"info size past the end", With32(good, 14, 0xFFFFFFF0u), BmpLimits(), BmpRefusal::kHeaderTruncated},
      {"cut inside the info header", Cut(good, 40), BmpLimits(), BmpRefusal::kHeaderTruncated},
      {"header-only file of the encoder", bmptest::HeaderOnlyBmp(), BmpLimits(), BmpRefusal::kNoPixels},
      {"negative width", With32(good, 18, static_cast<std::uint32_t>(-3)), BmpLimits(), BmpRefusal::kNoPixels},
      {"zero height", With32(good, 22, 0), BmpLimits(), BmpRefusal::kNoPixels},
      {"most negative height", With32(good, 22, static_cast<std::uint32_t>(INT_MIN)), BmpLimits(),
       BmpRefusal::kTooLarge},
      {"width beyond the side limit", good, small, BmpRefusal::kTooLarge},
      {"rows beyond the side limit", With32(With32(good, 18, 2), 22, 3), small, BmpRefusal::kTooLarge},
      {"pixels beyond the pixel limit", good, fewPixels, BmpRefusal::kTooLarge},
      {"run-length compression", With32(good, 30, 1), BmpLimits(), BmpRefusal::kUnsupportedCompression},
      {"bit fields at 24 bits", With32(With16(good, 28, 24), 30, kBmpBitfields), BmpLimits(),
       BmpRefusal::kUnsupportedCompression},
      {"8 bits run-length", With32(PaletteFile(), 30, 1), BmpLimits(), BmpRefusal::kUnsupportedCompression},
      {"masks over the rows", With32(masks40, 10, 54), BmpLimits(), BmpRefusal::kMasksTruncated},
      {"masks past the end", With32(Cut(masks40, 60), 10, 60), BmpLimits(), BmpRefusal::kMasksTruncated},
      {"a mask with a gap", With32(masks40, 54, 0xF0F0), BmpLimits(), BmpRefusal::kMasksDamaged},
      {"a mask wider than 16 bits", With32(masks40, 54, 0x1F800), BmpLimits(), BmpRefusal::kMasksDamaged},
      {"more than 256 colours", With32(PaletteFile(), 46, 257), BmpLimits(), BmpRefusal::kPaletteDamaged},
      {"colours running over the rows", With32(PaletteFile(), 46, 3), BmpLimits(), BmpRefusal::kPaletteTruncated},
      {"4 bits", With16(good, 28, 4), BmpLimits(), BmpRefusal::kUnsupportedDepth},
      {"0 bits", With16(good, 28, 0), BmpLimits(), BmpRefusal::kUnsupportedDepth},
      {"rows inside the headers", With32(good, 10, 54), BmpLimits(), BmpRefusal::kOffsetInHeader},
      {"rows beyond the end", With32(good, 10, 0xFFFFFFF0u), BmpLimits(), BmpRefusal::kPixelsTruncated},
      {"last row short of its pixels", Cut(good, good.size() - 1), BmpLimits(), BmpRefusal::kPixelsTruncated},
      {"one row more than the bytes", With32(good, 22, 3), BmpLimits(), BmpRefusal::kPixelsTruncated},
      {"width far beyond the bytes", With32(good, 18, 0x7FFFFFFF), BmpLimits(), BmpRefusal::kPixelsTruncated},
      {"both sides far beyond the bytes", With32(With32(good, 18, 0x7FFFFFFF), 22, 0x7FFFFFFF), BmpLimits(),
       BmpRefusal::kPixelsTruncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpLayout l;
    // Seeded with nonzero values to show that every refusal leaves the layout zeroed, the headers
    // included.
    l.width = 99;
    l.pixelOffset = 99;
    EXPECT_EQ(ReadBmpLayout(c.bytes, c.limits, &l), c.refusal);
    EXPECT_EQ(l.width, 0);
    EXPECT_EQ(l.pixelOffset, 0u);
    EXPECT_EQ(l.headers.infoSize, 0u);
  }
}

TEST(BmpChannelTo8Bits, ZeroFullScaleAndBetweenForEveryWidth) {
  // Every reader widens a channel the same way: 0 stays 0, full scale is
  // 255, a narrow channel repeats its top bits, a wide one keeps its top 8.
  struct Case {
    const char* name;
    std::uint32_t mask;
    std::uint32_t pixel;
    std::uint8_t value;
  };
  // Worked through the widening rule: 10110 repeats its top bits as 10110101, 0xB5; 00001 gives
  // 00001000, 0x08; 100000 gives 10000010, 0x82; the 10-bit 0x2AB keeps its top eight bits, 0xAA.
  const Case cases[] = {
      {"5 bits: zero", 0x7C00, 0x0000, 0},
      {"5 bits: full scale", 0x7C00, 0x7C00, 255},
      {"5 bits: 10110 repeats its top bits", 0x7C00, 0x16u << 10, 0xB5},
      {"5 bits: 00001", 0x001F, 0x0001, 0x08},
      {"6 bits: full scale", 0x07E0, 0x07E0, 255},
      {"6 bits: 100000", 0x07E0, 0x20u << 5, 0x82},
      {"1 bit: set", 0x8000, 0x8000, 255},
      {"8 bits: as they are", 0x00FF0000, 0x00AB0000, 0xAB},
      {"10 bits: the top 8", 0x3FF00000, 0x2AB00000, 0xAA},
      {"10 bits: full scale", 0x3FF00000, 0x3FF00000, 255},
      {"other channels' bits are ignored", 0x001F, 0xFFE0, 0},
      {"no mask: always zero", 0, 0xFFFFFFFF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // BmpChannelOf turns a mask into the channel description that BmpChannelTo8Bits reads; pixel
    // bits outside the mask play no part.
    EXPECT_EQ(BmpChannelTo8Bits(c.pixel, BmpChannelOf(c.mask)), c.value);
  }
}

}  // namespace
