#pragma once
// The BMP file layout, one account of it for every reader and writer in the
// program: the file header and the info header read into a record that says
// where the rows lie, how they run and how a pixel reads, and the row stride.
// Pure byte arithmetic; no window or GDI object is involved.
//
// The readers differ in what they take (the picture box, the size probe, the
// panel background, the recogniser); each starts from this record and adds
// its own conditions. The record itself takes the widest set any of them
// reads: info headers of 40 bytes or more, 8 bits with a palette and 16, 24
// or 32 bits in BI_RGB or BI_BITFIELDS, rows bottom-up or top-down.
#include <cstddef>
#include <cstdint>

#include "platform/ByteBuffer.h"

constexpr std::size_t kBmpFileHeaderSize = 14;
// BITMAPINFOHEADER. The longer headers (52 and 56 bytes with their masks,
// V4 108, V5 124) begin with it, so its fields are read alike in all.
constexpr std::size_t kBmpInfoHeaderSize = 40;
// Where the masks of a BI_BITFIELDS file start: behind a 40-byte header,
// inside any longer one.
constexpr std::size_t kBmpMasksOffset = kBmpFileHeaderSize + kBmpInfoHeaderSize;
// The rows of a file whose 40-byte header has no colour table behind it.
constexpr std::size_t kPlainBmpPixelOffset = kBmpFileHeaderSize + kBmpInfoHeaderSize;
// The files the program writes: a 44-byte info block (the header and one
// colour slot, biSize 44), the rows from offset 58.
constexpr std::size_t kOwnBmpInfoSize = 44;
constexpr std::size_t kOwnBmpPixelOffset = kBmpFileHeaderSize + kOwnBmpInfoSize;

constexpr std::uint32_t kBmpRgb = 0;        // BI_RGB
constexpr std::uint32_t kBmpBitfields = 3;  // BI_BITFIELDS

// Bytes of one stored row of `width` pixels at `bitCount` bits each: rows
// are padded to a multiple of four bytes.
std::uint64_t BmpRowStride(std::uint64_t width, unsigned bitCount);

// The 14-byte file header at `file`: "BM", the file's size, two zero
// reserved words and the offset of the rows.
void PutBmpFileHeader(std::uint8_t* file, std::uint32_t fileSize, std::uint32_t pixelOffset);

// The fields of the two headers, as the file holds them.
struct BmpHeaders {
  std::uint32_t fileSize = 0;     // bfSize
  std::uint32_t pixelOffset = 0;  // bfOffBits
  std::uint32_t infoSize = 0;     // biSize, 40 or more
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative when the rows run top-down
  std::uint16_t planes = 0;
  std::uint16_t bitCount = 0;
  std::uint32_t compression = 0;
  std::uint32_t sizeImage = 0;
  std::uint32_t coloursUsed = 0;  // biClrUsed
};

// Why bytes are not a BMP this module lays out. The checks run from the
// file header to the rows; the first that fails gives the refusal.
enum class BmpRefusal {
  kNone,
  kTooShort,           // not even the file header and biSize
  kNotBmp,             // no "BM" at the start
  kUnsupportedHeader,  // biSize below 40 (the 12-byte core header is not read)
  kHeaderTruncated,    // the info header runs past the end
  kNoPixels,           // width 0 or less, or height 0
  kTooLarge,           // a side or the pixel count beyond the limits
  kUnsupportedCompression,
  kMasksTruncated,     // the three masks are not all before the end and the rows
  kMasksDamaged,       // a mask that is not one run of bits, or wider than the pixel
  kPaletteDamaged,     // more than 256 colours
  kPaletteTruncated,   // the colours are not all before the end and the rows
  kUnsupportedDepth,   // not 8, 16, 24 or 32 bits per pixel
  kOffsetInHeader,     // the rows would start inside the headers
  kPixelsTruncated,    // the rows are not all in the file
};

// The headers of the bytes; kNone and the record filled, or the refusal and
// an empty record.
BmpRefusal ReadBmpHeaders(const ByteBuffer& file, BmpHeaders* headers);

// Sizes a reader takes at most. The default is only what the header's
// fields can say (a side up to 2^31 - 1), so the most negative height is
// always refused.
struct BmpLimits {
  std::int64_t maxSide = 0x7FFFFFFF;
  std::int64_t maxPixels = INT64_MAX;
};

struct BmpLayout {
  BmpHeaders headers;
  int width = 0;
  int height = 0;  // a count of rows
  bool topDown = false;
  int bitCount = 0;  // 8, 16, 24 or 32
  std::uint32_t compression = kBmpRgb;
  // 16, 24 and 32 bits: where each channel sits in a pixel. BI_RGB gives
  // 5-5-5 at 16 bits and 8-8-8 above; BI_BITFIELDS gives the file's own,
  // each one run of bits or 0.
  std::uint32_t redMask = 0;
  std::uint32_t greenMask = 0;
  std::uint32_t blueMask = 0;
  // 8 bits: the colours (blue, green, red, unused) from paletteOffset.
  std::uint32_t paletteEntries = 0;
  std::uint64_t paletteOffset = 0;
  // Row r as stored starts at pixelOffset + r * stride.
  std::uint64_t pixelOffset = 0;
  std::uint64_t stride = 0;
  // The last row's padding is in the file as well. Some writers leave it
  // out; a reader that needs it refuses the file without it.
  bool lastRowPadded = false;
};

// One colour channel of a 16-, 24- or 32-bit pixel, from its mask (one run
// of set bits, or 0 for a channel that is always 0).
struct BmpChannel {
  int shift = 0;
  int bits = 0;
};
BmpChannel BmpChannelOf(std::uint32_t mask);

// The channel's value in 0..255. A channel of fewer than 8 bits is widened by
// repeating its top bits (5 bits 10110 give 10110101), so 0 stays 0 and full
// scale stays 255; a wider one keeps its top 8 bits.
std::uint8_t BmpChannelTo8Bits(std::uint32_t pixel, BmpChannel channel);

// The layout of the bytes within the limits; kNone and the record filled,
// or the refusal and an empty record. Every offset and length is checked
// against the bytes in 64-bit arithmetic.
BmpRefusal ReadBmpLayout(const ByteBuffer& file, const BmpLimits& limits, BmpLayout* layout);
