// BMP decoding and the bilinear resampling the recogniser's models expect.
//
// The decoder reads BMP files through the shared BMP layout, which trusts
// nothing in the file: every offset and size is checked against the buffer
// in 64-bit arithmetic before any pixel is read, and the picture's size is
// bounded before memory is allocated for it.
#include "ocr/OcrImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "platform/BmpLayout.h"

namespace {

// The result's image stays default-constructed and only the error carries the reason, so a refusal
// never hands back a partly filled picture.
DecodedBmp Fail(const char* reason) {
  DecodedBmp result;
  result.error = reason;
  return result;
}

// The one line the tool reports for each refusal of the BMP layout.
const char* ReasonFor(BmpRefusal refusal) {
  // Every refusal has its line; kNone breaks out to the empty string, which DecodeBmp never
  // reaches because it calls this only after a refusal other than kNone.
  switch (refusal) {
    case BmpRefusal::kNone:
      break;
    case BmpRefusal::kTooShort:
      return "the file is too short for a BMP header";
    case BmpRefusal::kNotBmp:
      return "the file is not a BMP image";
    case BmpRefusal::kUnsupportedHeader:
      return "unsupported BMP info header";
    case BmpRefusal::kHeaderTruncated:
      return "the BMP header is truncated";
    case BmpRefusal::kNoPixels:
      return "the BMP image has no pixels";
    case BmpRefusal::kTooLarge:
      return "the BMP image is too large";
    case BmpRefusal::kUnsupportedCompression:
      return "unsupported BMP compression";
    case BmpRefusal::kMasksTruncated:
      return "the BMP colour masks are truncated";
    case BmpRefusal::kMasksDamaged:
      return "the BMP colour masks are damaged";
    case BmpRefusal::kPaletteDamaged:
      return "the BMP palette is damaged";
    case BmpRefusal::kPaletteTruncated:
      return "the BMP palette is truncated";
    case BmpRefusal::kUnsupportedDepth:
      return "unsupported BMP bit depth";
    case BmpRefusal::kOffsetInHeader:
      return "the BMP pixel offset points into its header";
    case BmpRefusal::kPixelsTruncated:
      return "the BMP pixel data is truncated";
  }
  return "";
}

}  // namespace

// Once ReadBmpLayout has checked the offsets and bounded the sizes, each pixel is turned into
// blue, green and red bytes, and rows are written top to bottom whatever order the file stores
// them in.
DecodedBmp DecodeBmp(const ByteBuffer& file) {
  // The layout as it is, sizes bounded before anything is allocated; a zero
  // mask reads as a channel that is always 0, and the last row may lack
  // its padding.
  BmpLimits limits;
  limits.maxSide = kMaxBmpSide;
  limits.maxPixels = kMaxBmpPixels;
  BmpLayout layout;
  const BmpRefusal refusal = ReadBmpLayout(file, limits, &layout);
  if (refusal != BmpRefusal::kNone) return Fail(ReasonFor(refusal));
  const int width = layout.width;
  const int height = layout.height;
  const int bitCount = layout.bitCount;

  std::vector<std::uint8_t> palette;  // blue, green, red per index
  // The 256 entries start at zero, so an index past paletteEntries reads as black; each file entry
  // is four bytes (blue, green, red, reserved) and only the first three are copied.
  if (bitCount == 8) {
    palette.assign(3 * 256, 0);
    for (std::uint32_t i = 0; i < layout.paletteEntries; ++i)
      std::copy_n(file.data() + layout.paletteOffset + 4 * i, 3, palette.data() + 3 * i);
  }
  // For depths other than 8, each mask becomes a channel that BmpChannelTo8Bits uses to pull its
  // bits out of a pixel value and scale them to 0..255.
  const BmpChannel red = BmpChannelOf(layout.redMask);
  const BmpChannel green = BmpChannelOf(layout.greenMask);
  const BmpChannel blue = BmpChannelOf(layout.blueMask);

  DecodedBmp result;
  ColourImage& out = result.image;
  out.width = width;
  out.height = height;
  out.bgr.resize(static_cast<size_t>(width) * height * 3);
  // Whole bytes per pixel: 8 bits gives 1, 24 gives 3, 32 gives 4.
  const int bytesPerPixel = bitCount / 8;
  for (int y = 0; y < height; ++y) {
    // A bottom-up file keeps its top row last: with height 4, output row 0 reads file row 3.
    const int fileRow = layout.topDown ? y : height - 1 - y;
    // The stride is multiplied in 64 bits, so a large row offset cannot wrap before it is added to
    // the pixel offset.
    const std::uint8_t* row = file.data() + layout.pixelOffset + layout.stride * static_cast<std::uint64_t>(fileRow);
    std::uint8_t* dst = out.bgr.data() + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x, dst += 3) {
      const std::uint8_t* p = row + static_cast<size_t>(x) * bytesPerPixel;
      if (bitCount == 8) {
        std::copy_n(palette.data() + 3 * p[0], 3, dst);
        continue;
      }
      std::uint32_t pixel = 0;
      // Pixel bytes are little-endian: bytes 0x10, 0x20, 0x30 give 0x302010.
      for (int k = 0; k < bytesPerPixel; ++k) pixel |= static_cast<std::uint32_t>(p[k]) << (8 * k);
      dst[0] = BmpChannelTo8Bits(pixel, blue);
      dst[1] = BmpChannelTo8Bits(pixel, green);
      dst[2] = BmpChannelTo8Bits(pixel, red);
    }
  }
  return result;
}

// Each column's and each row's two source taps are worked out once; each output pixel then blends
// four source pixels. Any non-positive source or target size gives an empty image.
ColourImage ResizeBilinear(const ColourImage& image, int width, int height) {
  ColourImage out;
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
  auto taps = [](int outSize, int inSize) {
    std::vector<Tap> result(static_cast<size_t>(outSize));
    const double scale = static_cast<double>(inSize) / outSize;
    for (int i = 0; i < outSize; ++i) {
      // Downscaling 4 to 2 gives scale 2: output 0 reads source 0.5 (taps 0 and 1, weight 0.5) and
      // output 1 reads 2.5 (taps 2 and 3). Upscaling 2 to 4 gives scale 0.5: output 0 reads -0.25,
      // clamped to 0 with weight 0.
      double source = (i + 0.5) * scale - 0.5;
      if (source < 0) source = 0;
      int first = static_cast<int>(source);
      if (first > inSize - 1) first = inSize - 1;
      // At the last source pixel the second tap equals the first, so its weight has no effect:
      // output 3 of 2 to 4 reads 1.25 with both taps at 1.
      const int second = first + 1 < inSize ? first + 1 : first;
      result[static_cast<size_t>(i)] = {first, second, static_cast<float>(source - first)};
    }
    return result;
  };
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
        const float upper = top[c.first * 3 + k] + (top[c.second * 3 + k] - top[c.first * 3 + k]) * c.weight;
        const float lower = bottom[c.first * 3 + k] + (bottom[c.second * 3 + k] - bottom[c.first * 3 + k]) * c.weight;
        // Columns are blended first within the top and bottom rows, then those two results are
        // blended by the row weight.
        const float v = upper + (lower - upper) * r.weight;
        *dst++ = static_cast<std::uint8_t>(v + 0.5f);
      }
    }
  }
  return out;
}

// The rectangle is clamped to the image with right and bottom exclusive, and is copied row by row;
// a rectangle that misses the image gives an empty image.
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
  for (int y = 0; y < out.height; ++y)
    std::copy_n(image.bgr.data() + (static_cast<size_t>(top + y) * image.width + left) * 3,
                static_cast<size_t>(out.width) * 3, out.bgr.data() + static_cast<size_t>(y) * out.width * 3);
  return out;
}

// The colour seen most often on a sampling grid. The step keeps the sample count near 65536: 1920
// by 1080 gives sqrt(2073600 / 65536), about 5.6, so step 5 and 384 by 216 samples. An empty image
// gives a default Bgr.
Bgr DominantColourOf(const ColourImage& image) {
  Bgr dominant;
  if (image.width <= 0 || image.height <= 0) return dominant;
  const long long pixels = static_cast<long long>(image.width) * image.height;
  const int step = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(pixels) / 65536.0)));
  std::unordered_map<std::uint32_t, int> counts;
  for (int y = 0; y < image.height; y += step) {
    const std::uint8_t* row = image.bgr.data() + static_cast<size_t>(y) * image.width * 3;
    for (int x = 0; x < image.width; x += step) {
      const std::uint8_t* p = row + static_cast<size_t>(x) * 3;
      // Blue, green and red are packed into one key as blue << 16 | green << 8 | red.
      ++counts[static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2]];
    }
  }
  std::uint32_t best = 0;
  int bestCount = 0;
  for (const auto& entry : counts) {
    // On equal counts the smaller packed value wins, so the result does not depend on the map's
    // iteration order.
    if (entry.second > bestCount || (entry.second == bestCount && entry.first < best)) {
      best = entry.first;
      bestCount = entry.second;
    }
  }
  dominant.v[0] = static_cast<std::uint8_t>(best >> 16);
  dominant.v[1] = static_cast<std::uint8_t>(best >> 8);
  dominant.v[2] = static_cast<std::uint8_t>(best);
  return dominant;
}

// A Boyer–Moore majority vote over one row: true only when one colour fills more than half the row
// (3 of 5 pixels, or 3 of 4). On false, *colour is left unchanged.
bool MajorityColourOfRow(const ColourImage& image, int y, Bgr* colour) {
  if (y < 0 || y >= image.height || image.width <= 0) return false;
  const std::uint8_t* row = image.bgr.data() + static_cast<size_t>(y) * image.width * 3;
  auto colourAt = [&](int x) {
    const std::uint8_t* p = row + static_cast<size_t>(x) * 3;
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
  };
  // One pass keeps the only colour that can hold a majority, a second
  // counts it.
  std::uint32_t held = 0;
  int lead = 0;
  for (int x = 0; x < image.width; ++x) {
    const std::uint32_t c = colourAt(x);
    if (lead == 0) held = c;
    lead += c == held ? 1 : -1;
  }
  int count = 0;
  for (int x = 0; x < image.width; ++x) count += colourAt(x) == held ? 1 : 0;
  // The count pass is needed because the vote keeps a candidate even when no colour has a
  // majority.
  if (2 * count <= image.width) return false;
  colour->v[0] = static_cast<std::uint8_t>(held >> 16);
  colour->v[1] = static_cast<std::uint8_t>(held >> 8);
  colour->v[2] = static_cast<std::uint8_t>(held);
  return true;
}

// Each channel's median is taken separately over the top and bottom rows (2 × width values), so
// the result may mix channels from different pixels. A one-row picture counts its row twice.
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
    // Index size / 2 is the upper median: width 3 gives 6 values and takes the fourth smallest.
    std::nth_element(border.begin(), border.begin() + border.size() / 2, border.end());
    background.v[c] = border[border.size() / 2];
  }
  return background;
}

// The background is the border median from BackgroundOf.
InkProfile InkProfileOf(const ColourImage& image) { return InkProfileOf(image, BackgroundOf(image)); }

// Each pixel is marked as ink against the background, then rule rows and rule columns are found.
// Rule rows add nothing to the profile; in the other rows, each inked column records its first and
// last row, and a row counts as text when it has ink outside the rule columns.
InkProfile InkProfileOf(const ColourImage& image, Bgr background) {
  InkProfile profile;
  profile.columns.assign(static_cast<size_t>(std::max(image.width, 0)), false);
  profile.rows.assign(static_cast<size_t>(std::max(image.height, 0)), false);
  profile.columnTop.assign(profile.columns.size(), -1);
  profile.columnBottom.assign(profile.columns.size(), -1);
  if (image.width <= 0 || image.height <= 0) return profile;
  const size_t width = static_cast<size_t>(image.width);
  std::vector<std::uint8_t> ink(width * image.height);
  for (size_t i = 0; i < ink.size(); ++i) ink[i] = IsInk(image.bgr.data() + i * 3, background);
  // Level rules: rows with a run of ink across kRuleRowShare of the width.
  const int ruleRun = std::max(1, static_cast<int>(std::ceil(kRuleRowShare * image.width)));
  std::vector<std::uint8_t> ruleRow(static_cast<size_t>(image.height), 0);
  bool textRow = false;
  for (int y = 0; y < image.height; ++y) {
    int run = 0, longest = 0;
    bool any = false;
    for (size_t x = 0; x < width; ++x) {
      run = ink[y * width + x] ? run + 1 : 0;
      longest = std::max(longest, run);
      any = any || run > 0;
    }
    ruleRow[static_cast<size_t>(y)] = longest >= ruleRun;
    textRow = textRow || (any && !ruleRow[static_cast<size_t>(y)]);
  }
  // When every inked row is a rule, no row is treated as a rule, so a picture of lines alone still
  // keeps its ink.
  if (!textRow) ruleRow.assign(ruleRow.size(), 0);
  // Upright rules: columns with ink in kRuleRowShare of the rows; they are
  // ink, but not text's height.
  std::vector<std::uint8_t> ruleColumn(width, 0);
  bool textColumn = false;
  for (size_t x = 0; x < width; ++x) {
    int count = 0;
    for (int y = 0; y < image.height; ++y) count += ink[y * width + x];
    // The count is compared with the fractional share of the height; a column's ink need not be
    // contiguous for it to count as a rule.
    ruleColumn[x] = count >= kRuleRowShare * image.height;
    textColumn = textColumn || (count > 0 && !ruleColumn[x]);
  }
  // As with rows, when every inked column is a rule, none is treated as one.
  if (!textColumn) ruleColumn.assign(width, 0);
  int firstRow = -1, lastRow = -1;
  for (int y = 0; y < image.height; ++y) {
    if (ruleRow[static_cast<size_t>(y)]) continue;
    bool text = false;
    for (size_t x = 0; x < width; ++x) {
      if (!ink[y * width + x]) continue;
      profile.columns[x] = true;
      if (profile.columnTop[x] < 0) profile.columnTop[x] = y;
      profile.columnBottom[x] = y;
      // Ink in a rule column still marks its column and span, but cannot make the row text by
      // itself.
      text = text || !ruleColumn[x];
    }
    profile.rows[static_cast<size_t>(y)] = text;
    if (!text) continue;
    if (firstRow < 0) firstRow = y;
    lastRow = y;
  }
  // The height runs from the first text row to the last, gaps included: text rows 3 and 9 give 7.
  // With no text row it is 0.
  profile.height = firstRow < 0 ? 0 : lastRow - firstRow + 1;
  // The stored mask holds every ink pixel, including those in rule rows and rule columns.
  profile.pixels.assign(ink.begin(), ink.end());
  return profile;
}
