#pragma once
// BMP files made by hand for the tests of every BMP reader and writer, and
// the little-endian field access the tests read and damage them with.
// Offsets are written out as numbers rather than taken from the layout
// module, so the readers are checked against the format and not against
// themselves; only the row stride is shared, and its own table test pins it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/BmpLayout.h"
#include "platform/ByteBuffer.h"
#include "platform/LittleEndian.h"

namespace bmptest {

// The n bytes of a field at `at`. Past the end throws, so a test with a
// wrong offset fails instead of touching memory beyond the buffer.
inline std::uint8_t* Field(ByteBuffer& b, std::size_t at, std::size_t n) { return &b.at(at + n - 1) - (n - 1); }
inline const std::uint8_t* Field(const ByteBuffer& b, std::size_t at, std::size_t n) {
  return &b.at(at + n - 1) - (n - 1);
}

inline void Put16(ByteBuffer& b, std::size_t at, std::uint16_t v) { PutLe16(Field(b, at, 2), v); }
inline void Put32(ByteBuffer& b, std::size_t at, std::uint32_t v) { PutLe32(Field(b, at, 4), v); }
inline std::uint16_t Get16(const ByteBuffer& b, std::size_t at) { return GetLe16(Field(b, at, 2)); }
inline std::uint32_t Get32(const ByteBuffer& b, std::size_t at) { return GetLe32(Field(b, at, 4)); }

// A BMP with the given info size and the pixel rows as stored (each already
// padded). Masks go at offset 54: inside a header of 52 bytes or more,
// behind a shorter one. A palette follows the info header and any masks
// behind it; the rows follow all of that.
inline ByteBuffer MakeBmp(std::uint32_t infoSize, int width, int height, int bitCount, std::uint32_t compression,
                          const ByteBuffer& rows, const std::vector<std::uint32_t>& masks = {},
                          const std::vector<std::uint32_t>& palette = {}) {
  const std::size_t masksBehind = infoSize < 52 ? masks.size() * 4 : 0;
  const std::size_t paletteAt = 14 + infoSize + masksBehind;
  const std::size_t offBits = paletteAt + palette.size() * 4;
  ByteBuffer b(offBits + rows.size(), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(offBits + rows.size()));
  Put32(b, 10, static_cast<std::uint32_t>(offBits));
  Put32(b, 14, infoSize);
  Put32(b, 18, static_cast<std::uint32_t>(width));
  Put32(b, 22, static_cast<std::uint32_t>(height));
  Put16(b, 26, 1);
  Put16(b, 28, static_cast<std::uint16_t>(bitCount));
  Put32(b, 30, compression);
  Put32(b, 34, static_cast<std::uint32_t>(rows.size()));
  for (std::size_t i = 0; i < masks.size(); ++i) Put32(b, 54 + 4 * i, masks[i]);
  for (std::size_t i = 0; i < palette.size(); ++i) Put32(b, paletteAt + 4 * i, palette[i]);
  std::copy(rows.begin(), rows.end(), b.begin() + static_cast<std::ptrdiff_t>(offBits));
  return b;
}

// What the encoder writes when there is no bitmap: B and M, bfSize and
// bfOffBits 58, biSize 44, and no pixels.
inline ByteBuffer HeaderOnlyBmp() {
  ByteBuffer b(58, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, 58);
  Put32(b, 10, 58);
  Put32(b, 14, 44);
  return b;
}

// A grid of 0xRRGGBB colours, top row first.
struct Colours {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
  std::uint32_t At(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

struct BmpShape {
  std::uint32_t infoSize = 44;  // 44: the program's own layout
  int bits = 32;                // 16 (5-5-5, or 5-6-5 with bit fields), 24, 32
  bool topDown = false;
  bool bitfields = false;  // BI_BITFIELDS with 5-6-5 (16) or 8-8-8 (32) masks
};

inline std::uint32_t PackPixel(std::uint32_t rgb, const BmpShape& shape) {
  const std::uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  if (shape.bits == 16)
    return shape.bitfields ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                           : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
  return rgb & 0xFFFFFF;
}

// The colours in the given shape, rows padded.
inline ByteBuffer MakeBmp(const Colours& c, const BmpShape& shape) {
  const std::size_t stride = static_cast<std::size_t>(BmpRowStride(static_cast<std::uint64_t>(c.width), shape.bits));
  const std::size_t bytesPerPixel = static_cast<std::size_t>(shape.bits / 8);
  ByteBuffer rows(stride * c.height, 0);
  for (int y = 0; y < c.height; ++y) {
    const std::size_t row = stride * static_cast<std::size_t>(shape.topDown ? y : c.height - 1 - y);
    for (int x = 0; x < c.width; ++x) {
      const std::uint32_t v = PackPixel(c.At(x, y), shape);
      for (std::size_t k = 0; k < bytesPerPixel; ++k)
        rows[row + static_cast<std::size_t>(x) * bytesPerPixel + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
  }
  std::vector<std::uint32_t> masks;
  if (shape.bitfields)
    masks = shape.bits == 16 ? std::vector<std::uint32_t>{0xF800, 0x07E0, 0x001F}
                             : std::vector<std::uint32_t>{0xFF0000, 0xFF00, 0xFF};
  return MakeBmp(shape.infoSize, c.width, shape.topDown ? -c.height : c.height, shape.bits,
                 shape.bitfields ? kBmpBitfields : kBmpRgb, rows, masks);
}

// The program's own layout: 44-byte info block, pixels at 58, 32 bits,
// bottom-up. topDownColours are 0x00RRGGBB, top row first.
inline ByteBuffer ProgramBmp32(int width, int height, const std::vector<std::uint32_t>& topDownColours) {
  return MakeBmp(Colours{width, height, topDownColours}, BmpShape());
}

// A one-colour picture in the program's layout.
inline ByteBuffer SolidProgramBmp(int width, int height, std::uint32_t colour) {
  return ProgramBmp32(width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), colour));
}

}  // namespace bmptest
