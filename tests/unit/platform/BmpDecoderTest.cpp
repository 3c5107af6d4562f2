// The picture box's BMP reader: the program's own layout, ordinary BMPs, and
// bytes that must decode to nothing.
#include "platform/BmpDecoder.h"

#include <gtest/gtest.h>

#include <climits>

#include "testkit/BmpBuilder.h"

using bmptest::MakeBmp;
using bmptest::ProgramBmp32;
using bmptest::Put16;
using bmptest::Put32;

namespace {

// Runs DecodeBmp, checks its return against expectOk and hands back whatever picture it filled, so
// a test can look at the pixels even after a failure.
form::DecodedPicture Decode(const ByteBuffer& bytes, bool expectOk = true) {
  form::DecodedPicture picture;
  EXPECT_EQ(form::DecodeBmp(bytes, &picture), expectOk);
  return picture;
}

TEST(BmpDecoder, ProgramLayoutIsReadFromOffset58BottomUp) {
  // Four bytes a pixel for 2 x 2 after the 58 bytes of headers gives 58 + 16 = 74, the size
  // asserted next; the decoded pixels must come back in the same order as the colours given to the
  // builder.
  ByteBuffer bytes = ProgramBmp32(2, 2, {0x112233, 0x445566, 0x778899, 0xAABBCC});
  ASSERT_EQ(bytes.size(), 74u);
  form::DecodedPicture p = Decode(bytes);
  ASSERT_EQ(p.width, 2);
  ASSERT_EQ(p.height, 2);
  EXPECT_EQ(p.pixels, (std::vector<std::uint32_t>{0x112233, 0x445566, 0x778899, 0xAABBCC}));
}

TEST(BmpDecoder, StandardTwentyFourBitRowsArePadded) {
  // 3 x 2, bottom-up; rows of 9 bytes padded to 12.
  ByteBuffer rows = {
      0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09, 0x08, 0x07, 0, 0, 0,  // bottom row
      0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x90, 0x80, 0x70, 0, 0, 0,  // top row
  };
  // MakeBmp takes the header size, width, height, bit count, compression and rows. Each pixel is
  // stored blue, green, red, so 0x03, 0x02, 0x01 decodes to 0x010203; the bottom row comes first
  // in the bytes, so it lands second in the pixels.
  form::DecodedPicture p = Decode(MakeBmp(40, 3, 2, 24, 0, rows));
  EXPECT_EQ(p.pixels, (std::vector<std::uint32_t>{0x102030, 0x405060, 0x708090, 0x010203, 0x040506, 0x070809}));
}

TEST(BmpDecoder, TopDownWhenTheHeightIsNegative) {
  ByteBuffer rows = {0x01, 0x02, 0x03, 0, 0x04, 0x05, 0x06, 0};
  // A height of -2 means the first stored row is the top one, so the pixels keep the byte order;
  // each 4-byte pixel is blue, green, red and an unused byte, giving 0x030201 from 0x01, 0x02,
  // 0x03.
  form::DecodedPicture p = Decode(MakeBmp(40, 1, -2, 32, 0, rows));
  ASSERT_EQ(p.height, 2);
  EXPECT_EQ(p.pixels, (std::vector<std::uint32_t>{0x030201, 0x060504}));
}

TEST(BmpDecoder, SixteenBitsAreFiveFiveFiveUnlessMasksSayOtherwise) {
  // Pure red, pure green in 5-5-5; padded to 4 bytes per row.
  ByteBuffer rows = {0x00, 0x7C, 0xE0, 0x03};
  // Compression 0 at 16 bits means 5-5-5: the little-endian word 0x7C00 has all five red bits set
  // and widens to 0xFF, and 0x03E0 does the same for green.
  form::DecodedPicture p = Decode(MakeBmp(40, 2, 1, 16, 0, rows));
  EXPECT_EQ(p.pixels, (std::vector<std::uint32_t>{0xFF0000, 0x00FF00}));

  // 5-6-5 through BI_BITFIELDS masks behind a 40-byte header.
  ByteBuffer rows565 = {0x00, 0xF8, 0xE0, 0x07};
  // Compression 3 is BI_BITFIELDS; the masks follow the 40-byte header, and 0xF800 (five red bits)
  // and 0x07E0 (six green bits) both widen to full scale.
  form::DecodedPicture q = Decode(MakeBmp(40, 2, 1, 16, 3, rows565, {0xF800, 0x07E0, 0x001F}));
  EXPECT_EQ(q.pixels, (std::vector<std::uint32_t>{0xFF0000, 0x00FF00}));
}

TEST(BmpDecoder, BitfieldsInsideAVersion5Header) {
  // 32 bits, masks in RGBA order inside the header: blue stored in the top byte.
  ByteBuffer rows = {0x00, 0x00, 0x00, 0x7F};
  // Offsets 54, 58 and 62 lie after the 14-byte file header plus 40 bytes, inside the 124-byte
  // header. The stored pixel reads as 0x7F000000 little-endian; only the blue mask covers its top
  // byte, so the result is 0x00007F.
  ByteBuffer bytes = MakeBmp(124, 1, 1, 32, 3, rows);
  Put32(bytes, 54, 0x000000FF);  // red
  Put32(bytes, 58, 0x0000FF00);  // green
  Put32(bytes, 62, 0xFF000000);  // blue
  form::DecodedPicture p = Decode(bytes);
  EXPECT_EQ(p.pixels, (std::vector<std::uint32_t>{0x00007F}));
}

TEST(BmpDecoder, VersionFourHeaderTwentyFourBits) {
  ByteBuffer rows = {0x0A, 0x0B, 0x0C, 0};
  // A 108-byte header only moves where the rows start; the 3-byte pixel is padded to 4.
  form::DecodedPicture p = Decode(MakeBmp(108, 1, 1, 24, 0, rows));
  EXPECT_EQ(p.pixels, (std::vector<std::uint32_t>{0x0C0B0A}));
}

TEST(BmpDecoder, BytesThatAreNoPictureDecodeToNothing) {
  // Each case below is one change to this valid file at a BMP header offset: 10 holds the pixel
  // offset, 14 the info header size, 18 the width, 22 the height, 28 the bit count and 30 the
  // compression.
  ByteBuffer good = ProgramBmp32(2, 2, {1, 2, 3, 4});
  struct Case {
    const char* name;
    ByteBuffer bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", ByteBuffer()});
  // What the encoder gives when the clipboard holds no bitmap.
  cases.push_back({"header-only file of the encoder", bmptest::HeaderOnlyBmp()});
  cases.push_back({"one byte short", ByteBuffer(good.begin(), good.end() - 1)});
  cases.push_back({"cut inside the header", ByteBuffer(good.begin(), good.begin() + 30)});
  ByteBuffer badMagic = good;
  badMagic[0] = 'X';
  cases.push_back({"not BM", badMagic});
  ByteBuffer offBeyond = good;
  Put32(offBeyond, 10, 0xFFFFFFF0u);
  cases.push_back({"pixels offset beyond the end", offBeyond});
  ByteBuffer offInside = good;
  Put32(offInside, 10, 20);
  cases.push_back({"pixels offset inside the header", offInside});
  ByteBuffer hugeWidth = good;
  Put32(hugeWidth, 18, 0x7FFFFFFF);
  cases.push_back({"width far beyond the bytes", hugeWidth});
  ByteBuffer hugeHeight = good;
  // INT_MIN has no positive int counterpart, so its magnitude cannot become an int row count.
  Put32(hugeHeight, 22, static_cast<std::uint32_t>(INT_MIN));
  cases.push_back({"most negative height", hugeHeight});
  ByteBuffer zeroWidth = good;
  Put32(zeroWidth, 18, 0);
  cases.push_back({"zero width", zeroWidth});
  ByteBuffer eightBits = good;
  // Eight bits per pixel, with no palette anywhere in the file.
  Put16(eightBits, 28, 8);
  cases.push_back({"palette picture", eightBits});
  ByteBuffer rle = good;
  Put32(rle, 30, 1);
  cases.push_back({"compressed", rle});
  ByteBuffer oddHeader = good;
  Put32(oddHeader, 14, 0xFFFFFFFFu);
  cases.push_back({"info size beyond the bytes", oddHeader});
  // 0xF0F000 is not one contiguous run of bits.
  cases.push_back({"bitfields with a gap in a mask",
                   MakeBmp(40, 1, 1, 32, 3, ByteBuffer(4, 0), {0xF0F000, 0x00FF00, 0x0000FF})});
  ByteBuffer garbage(300);
  // A fixed fill, so a failure repeats run after run; only the two magic bytes are set right.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 37 + 11);
  garbage[0] = 'B';
  garbage[1] = 'M';
  cases.push_back({"garbage after BM", garbage});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form::DecodedPicture p;
    // Seeding the width with 99 shows that a refused decode resets the picture instead of leaving
    // it as it was.
    p.width = 99;
    EXPECT_FALSE(form::DecodeBmp(c.bytes, &p));
    EXPECT_EQ(p.width, 0);
    EXPECT_TRUE(p.pixels.empty());
    // Nothing the decoder refuses is drawn from its own rows either.
    form::BmpRows rows;
    rows.width = 99;
    // FindBmpRgbRows must refuse the same bytes and zero its width as well.
    EXPECT_FALSE(form::FindBmpRgbRows(c.bytes, &rows));
    EXPECT_EQ(rows.width, 0);
  }
}

TEST(BmpRows, PlaceOfTheRowsOfRgbPicturesOnly) {
  struct Case {
    const char* name;
    ByteBuffer bytes;
    bool found;
    int width, height;
    bool topDown;
    int bitCount;
    std::size_t offset;
  };
  // Rows are reported only for layouts that can be drawn as stored; a bit-fields file, which
  // DecodeBmp accepts, gives false and an all-zero result. Offset 58 follows the program's 14 + 44
  // header bytes, 54 follows 14 + 40.
  const Case cases[] = {
      {"program layout", ProgramBmp32(2, 3, std::vector<std::uint32_t>(6, 0)), true, 2, 3, false, 32, 58},
      {"40-byte header, 24 bits", MakeBmp(40, 3, 2, 24, 0, ByteBuffer(24, 0)), true, 3, 2, false, 24, 54},
      {"top-down", MakeBmp(40, 1, -2, 32, 0, ByteBuffer(8, 0)), true, 1, 2, true, 32, 54},
      {"16 bits, 5-5-5", MakeBmp(40, 2, 1, 16, 0, ByteBuffer(4, 0)), true, 2, 1, false, 16, 54},
      {"bit fields are converted instead", MakeBmp(40, 2, 1, 16, 3, ByteBuffer(4, 0), {0xF800, 0x07E0, 0x001F}),
       false, 0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form::BmpRows rows;
    EXPECT_EQ(form::FindBmpRgbRows(c.bytes, &rows), c.found);
    EXPECT_EQ(rows.width, c.width);
    EXPECT_EQ(rows.height, c.height);
    EXPECT_EQ(rows.topDown, c.topDown);
    EXPECT_EQ(rows.bitCount, c.bitCount);
    EXPECT_EQ(rows.offset, c.offset);
  }
}

}  // namespace
