// BMP decoding and the bilinear resampling the recogniser's models expect.
//
// The decoder trusts nothing in the file: every offset and size is checked
// against the buffer in 64-bit arithmetic before any pixel is read, and the
// picture's size is bounded before memory is allocated for it.
#include "tools/recognizer/OcrImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr size_t kFileHeaderSize = 14;

// These are little-endian reads. DecodeBmp checks the buffer length before each read it makes.
std::uint32_t ReadU16(const ByteBuffer& b, size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t ReadU32(const ByteBuffer& b, size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The result has its error set and its image left default-constructed.
DecodedBmp Fail(const char* reason) {
  DecodedBmp result;
  result.error = reason;
  return result;
}

// One colour channel of a bit-field pixel, scaled to 0..255.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;
};

// shift is the position of the mask's lowest set bit, and max is the field's largest value: 0x7C00
// gives shift 10 and max 31. A zero mask leaves max at 0, so ChannelValue returns 0 for that
// channel.
Channel MakeChannel(std::uint32_t mask) {
  Channel c;
  c.mask = mask;
  if (mask == 0) return c;
  while (((mask >> c.shift) & 1u) == 0) ++c.shift;
  c.max = mask >> c.shift;
  return c;
}

// Rounds the field to the nearest step in 0..255, in 64 bits so a full 32-bit field times 255
// cannot overflow. With max 31, a field of 16 gives (4080 + 15) / 31 = 132, and 31 gives 255.
std::uint32_t ChannelValue(const Channel& c, std::uint32_t pixel) {
  if (c.max == 0) return 0;
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>((pixel & c.mask) >> c.shift) * 255 + c.max / 2) /
                                    c.max);
}

// After the trailing zeros are dropped, the mask must be all ones, and that is exactly when adding
// one clears every set bit. 0xF0 becomes 0xF, and 0xF & 0x10 is 0, so it passes. 0xB & 0xC leaves
// 0x8, so it fails.
bool MaskIsContiguous(std::uint32_t mask) {
  if (mask == 0) return true;
  while ((mask & 1u) == 0) mask >>= 1;
  return (mask & (mask + 1)) == 0;
}

}  // namespace

DecodedBmp DecodeBmp(const ByteBuffer& file) {
  const size_t size = file.size();
  // Eighteen bytes cover the file header and the info header's size field, which are the only
  // fields read before infoSize is checked against the buffer.
  if (size < kFileHeaderSize + 4) return Fail("the file is too short for a BMP header");
  if (file[0] != 'B' || file[1] != 'M') return Fail("the file is not a BMP image");
  const std::uint32_t offBits = ReadU32(file, 10);
  const std::uint32_t infoSize = ReadU32(file, 14);
  // With fewer than 40 bytes, the width, height, depth, compression and colour count read below
  // would fall outside the info header.
  if (infoSize < 40) return Fail("unsupported BMP info header");
  // Once this check passes, the buffer holds at least 54 bytes, so every fixed-offset read up to
  // the colour count at 46 stays inside it.
  if (static_cast<std::uint64_t>(kFileHeaderSize) + infoSize > size) return Fail("the BMP header is truncated");

  const std::int32_t width = static_cast<std::int32_t>(ReadU32(file, 18));
  const std::int32_t rawHeight = static_cast<std::int32_t>(ReadU32(file, 22));
  const std::uint32_t bitCount = ReadU16(file, 28);
  const std::uint32_t compression = ReadU32(file, 30);
  const std::uint32_t clrUsed = ReadU32(file, 46);

  // A negative height marks a top-down image. A zero height or a non-positive width is refused.
  if (width <= 0 || rawHeight == 0) return Fail("the BMP image has no pixels");
  // INT32_MIN has no positive counterpart: refused by the side limit first.
  if (width > kMaxBmpSide || rawHeight > kMaxBmpSide || rawHeight < -kMaxBmpSide)
    return Fail("the BMP image is too large");
  const bool topDown = rawHeight < 0;
  const int height = topDown ? -rawHeight : rawHeight;
  // Each side is already bounded, but the pixel count is checked too, in 64 bits, because it sizes
  // the allocation below.
  if (static_cast<long long>(width) * height > kMaxBmpPixels) return Fail("the BMP image is too large");

  // The colour masks follow the first 40 bytes of the info header: inside
  // it for the 52-byte and larger headers, after it (before the pixels) for
  // the 40-byte one. The palette follows the whole info header.
  const size_t masksAt = kFileHeaderSize + 40;
  Channel red, green, blue;
  std::vector<std::uint8_t> palette;  // blue, green, red per index
  if (bitCount == 8) {
    if (compression != kBiRgb) return Fail("unsupported BMP compression");
    // A colour count of zero means a full 256-entry palette.
    std::uint32_t entries = clrUsed == 0 ? 256 : clrUsed;
    if (entries > 256) return Fail("the BMP palette is damaged");
    const std::uint64_t paletteAt = kFileHeaderSize + static_cast<std::uint64_t>(infoSize);
    // The palette must fit inside the file and must end before the pixel data begins.
    if (paletteAt + 4ULL * entries > size || paletteAt + 4ULL * entries > offBits)
      return Fail("the BMP palette is truncated");
    // All 256 entries are allocated, and unlisted ones stay black. So any index byte in the pixel
    // data reads inside the palette, even when the file lists fewer colours.
    palette.assign(3 * 256, 0);
    for (std::uint32_t i = 0; i < entries; ++i) {
      size_t at = static_cast<size_t>(paletteAt) + 4 * i;
      std::copy_n(file.data() + at, 3, palette.data() + 3 * i);
    }
  } else if (bitCount == 16 || bitCount == 24 || bitCount == 32) {
    // Without bit-fields, 16-bit pixels are 5-5-5, and 24- and 32-bit pixels are 8-8-8 with any
    // top byte ignored. Bit-fields are refused for 24-bit pixels.
    if (compression == kBiRgb) {
      if (bitCount == 16) {
        red = MakeChannel(0x7C00);
        green = MakeChannel(0x03E0);
        blue = MakeChannel(0x001F);
      } else {
        red = MakeChannel(0x00FF0000);
        green = MakeChannel(0x0000FF00);
        blue = MakeChannel(0x000000FF);
      }
    } else if (compression == kBiBitfields && bitCount != 24) {
      // With the 40-byte header, the masks lie outside it, so they must also end before the pixel
      // data. With 52 bytes or more, they lie inside the header, which is already checked against
      // the buffer.
      if (masksAt + 12 > size || (infoSize < 52 && masksAt + 12 > offBits))
        return Fail("the BMP colour masks are truncated");
      std::uint32_t masks[3] = {ReadU32(file, masksAt), ReadU32(file, masksAt + 4), ReadU32(file, masksAt + 8)};
      for (std::uint32_t m : masks) {
        // A 16-bit pixel has only 16 bits, so a mask reaching above them is refused, as is any
        // mask whose set bits do not form one run.
        if (!MaskIsContiguous(m) || (bitCount == 16 && m > 0xFFFF)) return Fail("the BMP colour masks are damaged");
      }
      red = MakeChannel(masks[0]);
      green = MakeChannel(masks[1]);
      blue = MakeChannel(masks[2]);
    } else {
      return Fail("unsupported BMP compression");
    }
  } else {
    return Fail("unsupported BMP bit depth");
  }

  // Rows are padded to whole 32-bit words. At width 3 and 24 bits, a row holds 72 bits, so the
  // stride is (72 + 31) / 32 * 4 = 12 bytes, while the last row needs only (72 + 7) / 8 = 9.
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
  const std::uint64_t lastRowBytes = (static_cast<std::uint64_t>(width) * bitCount + 7) / 8;
  // The pixel data may not start inside the file or info header.
  if (offBits < kFileHeaderSize + infoSize) return Fail("the BMP pixel offset points into its header");
  // Some writers leave out the padding of the last row; that much is allowed.
  if (static_cast<std::uint64_t>(offBits) + stride * (height - 1) + lastRowBytes > size)
    return Fail("the BMP pixel data is truncated");

  DecodedBmp result;
  ColourImage& out = result.image;
  out.width = width;
  out.height = height;
  out.bgr.resize(static_cast<size_t>(width) * height * 3);
  const int bytesPerPixel = static_cast<int>(bitCount / 8);
  for (int y = 0; y < height; ++y) {
    // Bottom-up files store the lowest picture row first, so output row y reads file row height -
    // 1 - y. Top-down files map rows one to one.
    const int fileRow = topDown ? y : height - 1 - y;
    const std::uint8_t* row = file.data() + offBits + stride * static_cast<std::uint64_t>(fileRow);
    std::uint8_t* dst = out.bgr.data() + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x, dst += 3) {
      const std::uint8_t* p = row + static_cast<size_t>(x) * bytesPerPixel;
      if (bitCount == 8) {
        std::copy_n(palette.data() + 3 * p[0], 3, dst);
        continue;
      }
      std::uint32_t pixel = 0;
      // Assembles the pixel little-endian from its 2, 3 or 4 bytes before the masks pick out each
      // channel.
      for (int k = 0; k < bytesPerPixel; ++k) pixel |= static_cast<std::uint32_t>(p[k]) << (8 * k);
      // The output is stored as blue, green, red for each pixel.
      dst[0] = static_cast<std::uint8_t>(ChannelValue(blue, pixel));
      dst[1] = static_cast<std::uint8_t>(ChannelValue(green, pixel));
      dst[2] = static_cast<std::uint8_t>(ChannelValue(red, pixel));
    }
  }
  return result;
}

ColourImage ResizeBilinear(const ColourImage& image, int width, int height) {
  ColourImage out;
  // If the source or the target is empty, the result is a default-constructed image.
  if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0) return out;
  out.width = width;
  out.height = height;
  out.bgr.resize(static_cast<size_t>(width) * height * 3);
  // Pixel centres map onto pixel centres: source x = (x + 0.5) * scale - 0.5,
  // clamped at the edges, as the models' own training pipeline resizes.
  struct Tap {
    int first;
    int second;
    float weight;  // of the second
  };
  // Computes, for each output position, two source indices and the weight of the second. Mapping 4
  // source pixels onto 2 gives scale 2: position 0 maps to 0.5 (pixels 0 and 1, weight 0.5), and
  // position 1 maps to 2.5 (pixels 2 and 3, weight 0.5).
  auto taps = [](int outSize, int inSize) {
    std::vector<Tap> result(static_cast<size_t>(outSize));
    const double scale = static_cast<double>(inSize) / outSize;
    for (int i = 0; i < outSize; ++i) {
      double source = (i + 0.5) * scale - 0.5;
      if (source < 0) source = 0;
      int first = static_cast<int>(source);
      if (first > inSize - 1) first = inSize - 1;
      // At the last pixel both taps point to the same index, so any leftover weight there has no
      // effect.
      const int second = first + 1 < inSize ? first + 1 : first;
      result[static_cast<size_t>(i)] = {first, second, static_cast<float>(source - first)};
    }
    return result;
  };
  // The taps are computed once per column and once per row, then reused for every pixel.
  const std::vector<Tap> columns = taps(width, image.width);
  const std::vector<Tap> rows = taps(height, image.height);
  const size_t inStride = static_cast<size_t>(image.width) * 3;
  for (int y = 0; y < height; ++y) {
    const Tap& r = rows[static_cast<size_t>(y)];
    const std::uint8_t* top = image.bgr.data() + r.first * inStride;
    const std::uint8_t* bottom = image.bgr.data() + r.second * inStride;
    std::uint8_t* dst = out.bgr.data() + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      const Tap& c = columns[static_cast<size_t>(x)];
      for (int k = 0; k < 3; ++k) {
        // Interpolates along x in the upper and lower source rows, then blends those two results
        // by the row weight.
        const float upper = top[c.first * 3 + k] + (top[c.second * 3 + k] - top[c.first * 3 + k]) * c.weight;
        const float lower = bottom[c.first * 3 + k] + (bottom[c.second * 3 + k] - bottom[c.first * 3 + k]) * c.weight;
        // v is a convex mix of bytes, so it stays within 0..255. Adding 0.5 before truncating
        // rounds it to the nearest value.
        const float v = upper + (lower - upper) * r.weight;
        *dst++ = static_cast<std::uint8_t>(v + 0.5f);
      }
    }
  }
  return out;
}

// Keeps the half-open rectangle [left, right) x [top, bottom), clipped to the image. A rectangle
// that is empty or entirely outside the image gives a default-constructed image.
ColourImage CropImage(const ColourImage& image, int left, int top, int right, int bottom) {
  ColourImage out;
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, image.width);
  bottom = std::min(bottom, image.height);
  if (right <= left || bottom <= top) return out;
  out.width = right - left;
  out.height = bottom - top;
  out.bgr.resize(static_cast<size_t>(out.width) * out.height * 3);
  // Each row of the crop is one contiguous run of out.width pixels in the source.
  for (int y = 0; y < out.height; ++y)
    std::copy_n(image.bgr.data() + (static_cast<size_t>(top + y) * image.width + left) * 3,
                static_cast<size_t>(out.width) * 3, out.bgr.data() + static_cast<size_t>(y) * out.width * 3);
  return out;
}

// Takes the median of the top and bottom rows for each channel separately, so the resulting colour
// need not occur anywhere on the border.
Bgr BackgroundOf(const ColourImage& image) {
  Bgr background;
  if (image.width <= 0 || image.height <= 0) return background;
  std::vector<std::uint8_t> border;
  for (int c = 0; c < 3; ++c) {
    border.clear();
    for (int x = 0; x < image.width; ++x) {
      border.push_back(image.bgr[static_cast<size_t>(x) * 3 + c]);
      border.push_back(image.bgr[(static_cast<size_t>(image.height - 1) * image.width + x) * 3 + c]);
    }
    // There are 2 * width values, so the element at size / 2 is the upper of the two middle ones:
    // width 3 gives 6 values and picks the fourth smallest. In a one-row image, each pixel is
    // counted twice.
    std::nth_element(border.begin(), border.begin() + border.size() / 2, border.end());
    background.v[c] = border[border.size() / 2];
  }
  return background;
}

InkProfile InkProfileOf(const ColourImage& image) {
  InkProfile profile;
  profile.columns.assign(static_cast<size_t>(std::max(image.width, 0)), false);
  profile.rows.assign(static_cast<size_t>(std::max(image.height, 0)), false);
  // The flags are sized to the image first, so even an empty image returns vectors that match its
  // dimensions.
  if (image.width <= 0 || image.height <= 0) return profile;
  const Bgr bg = BackgroundOf(image);
  const int background[3] = {bg.v[0], bg.v[1], bg.v[2]};
  int firstRow = -1, lastRow = -1;
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.bgr.data() + static_cast<size_t>(y) * image.width * 3;
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = row + static_cast<size_t>(x) * 3;
      // A pixel counts as ink when any of its channels differs from the background by kInkDistance
      // or more.
      if (std::abs(p[0] - background[0]) < kInkDistance && std::abs(p[1] - background[1]) < kInkDistance &&
          std::abs(p[2] - background[2]) < kInkDistance)
        continue;
      profile.columns[static_cast<size_t>(x)] = true;
      profile.rows[static_cast<size_t>(y)] = true;
      if (firstRow < 0) firstRow = y;
      lastRow = y;
    }
  }
  // The height spans from the first to the last ink row, gaps included: ink on rows 2 and 5 gives
  // 4. No ink gives 0.
  profile.height = firstRow < 0 ? 0 : lastRow - firstRow + 1;
  return profile;
}
