// BMP reading for the picture box, on the shared BMP layout: the layout
// checks every offset and length against the bytes, this reader narrows it
// to the files it draws. A file that is short by a single byte decodes to
// nothing.
#include "platform/BmpDecoder.h"

#include <cstdint>
#include <utility>

#include "platform/BmpLayout.h"
#include "platform/LittleEndian.h"

namespace form {
namespace {

// 40: BITMAPINFOHEADER; 44: the program's own block (header and one
// colour entry); 52/56: the header with its masks; 108/124: V4/V5.
bool IsKnownInfoSize(std::uint32_t infoSize) {
  return infoSize == 40 || infoSize == kOwnBmpInfoSize || infoSize == 52 || infoSize == 56 || infoSize == 108 ||
         infoSize == 124;
}

// The BMP layout narrowed to what this reader takes: the info sizes above,
// one plane, no palette, every channel mask present (none in the program's
// own 44-byte block), and every row padded in full.
bool ParseLayout(const ByteBuffer& bytes, BmpLayout* layout) {
  if (ReadBmpLayout(bytes, BmpLimits(), layout) != BmpRefusal::kNone) return false;
  const BmpLayout& l = *layout;
  bool taken = IsKnownInfoSize(l.headers.infoSize) && l.headers.planes == 1 && l.bitCount != 8 && l.lastRowPadded;
  if (l.compression == kBmpBitfields)
    taken = taken && l.headers.infoSize != kOwnBmpInfoSize && l.redMask != 0 && l.greenMask != 0 && l.blueMask != 0;
  if (!taken) *layout = BmpLayout();
  return taken;
}

}  // namespace

bool FindBmpRgbRows(const ByteBuffer& bytes, BmpRows* rows) {
  *rows = BmpRows();
  BmpLayout layout;
  if (!ParseLayout(bytes, &layout) || layout.compression != kBmpRgb) return false;
  rows->width = layout.width;
  rows->height = layout.height;
  rows->topDown = layout.topDown;
  rows->bitCount = layout.bitCount;
  rows->offset = static_cast<std::size_t>(layout.pixelOffset);
  return true;
}

bool DecodeBmp(const ByteBuffer& bytes, DecodedPicture* picture) {
  *picture = DecodedPicture();
  BmpLayout l;
  if (!ParseLayout(bytes, &l)) return false;
  const BmpChannel red = BmpChannelOf(l.redMask);
  const BmpChannel green = BmpChannelOf(l.greenMask);
  const BmpChannel blue = BmpChannelOf(l.blueMask);

  DecodedPicture result;
  result.width = l.width;
  result.height = l.height;
  result.pixels.resize(static_cast<size_t>(l.width) * static_cast<size_t>(l.height));
  const unsigned bytesPerPixel = l.bitCount / 8u;
  for (int row = 0; row < l.height; ++row) {
    const int sourceRow = l.topDown ? row : l.height - 1 - row;
    std::uint64_t at = l.pixelOffset + l.stride * static_cast<std::uint64_t>(sourceRow);
    std::uint32_t* out = result.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(l.width);
    for (int x = 0; x < l.width; ++x, at += bytesPerPixel) {
      const std::uint8_t* p = bytes.data() + at;
      std::uint32_t value;
      if (l.bitCount == 16)
        value = GetLe16(p);
      else if (l.bitCount == 24)
        value = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                (static_cast<std::uint32_t>(p[2]) << 16);
      else
        value = GetLe32(p);
      out[x] = (static_cast<std::uint32_t>(BmpChannelTo8Bits(value, red)) << 16) |
               (static_cast<std::uint32_t>(BmpChannelTo8Bits(value, green)) << 8) | BmpChannelTo8Bits(value, blue);
    }
  }
  *picture = std::move(result);
  return true;
}

}  // namespace form
