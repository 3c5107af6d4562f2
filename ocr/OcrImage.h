#pragma once
// The recogniser's image side: BMP bytes to colour pixels, and the resampling
// and cropping the detection and recognition steps need. Everything here is
// plain computation over buffers; nothing touches the OS.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ByteBuffer.h"

// 8-bit colour pixels, rows top-down, no padding, three bytes per pixel in
// blue, green, red order: the order the models were trained on.
struct ColourImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgr;
};

// A rectangle of a picture's pixels: [left, right) x [top, bottom).
struct PictureRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct DecodedBmp {
  ColourImage image;
  std::string error;  // empty on success; a short English reason otherwise
};

// Sizes a decoded picture may have. A 8K screen is 7680 x 4320; anything far
// beyond that is a damaged or hostile header, refused before allocating.
constexpr int kMaxBmpSide = 30000;
constexpr long long kMaxBmpPixels = 1LL << 26;

// Decodes a BMP file held in memory: 40/44/52/56/108/124-byte info headers,
// 8 bits with palette, 16/24/32 bits in BI_RGB or BI_BITFIELDS, bottom-up and
// top-down rows. Pixels are found through bfOffBits, so the 44-byte layout the
// capture command writes (pixels at 58) reads like any other. Every size is
// checked against the buffer before it is used.
DecodedBmp DecodeBmp(const ByteBuffer& file);

// Bilinear resampling to the given size, pixel centres on pixel centres; an
// empty picture or a size below 1 gives an empty picture.
ColourImage ResizeBilinear(const ColourImage& image, int width, int height);

// The pixels of [left, right) x [top, bottom), clipped to the picture; empty
// when nothing is left.
ColourImage CropImage(const ColourImage& image, int left, int top, int right, int bottom);

// A colour in blue, green, red order.
struct Bgr {
  std::uint8_t v[3] = {0, 0, 0};
};

// The picture's background: per channel, the median of its top and bottom
// rows (a capture of text has text in the middle, and lines' gaps at least
// at one edge). Black for an empty picture.
Bgr BackgroundOf(const ColourImage& image);

// The colour most pixels of the picture have (counted on a grid of at most
// about 65536 of them; of equal counts, the lowest blue, green, red value):
// a page's background, whatever its edges show (a tab bar above, a status
// bar below). Black for an empty picture.
Bgr DominantColourOf(const ColourImage& image);

// The colour more than half of row y's pixels have (a bar's fill across a
// page: a status bar, a tab strip, a table's header row), in *colour; false
// where no colour has that many.
bool MajorityColourOfRow(const ColourImage& image, int y, Bgr* colour);

// Where a picture holds ink: one flag per column and per row, and the height
// from the first row with ink to the last (for a crop of one line, the text's
// height, from the top of its tallest glyph to the bottom of its lowest). Ink
// is a colour at least kInkDistance away, in some channel, from the
// background (BackgroundOf, or the one given). A row with a run of ink at
// least kRuleRowShare of the picture's width is a rule (a table's border, an
// underline) and counts for neither the columns nor the height, and a column
// with ink in kRuleRowShare of the rows (an upright border) is ink but not
// the text's height; unless every row, or column, with ink is one (a line of
// dashes is text).
// Each column's ink also has its extent: its first and last row with ink
// (-1 in a column without); and each pixel its flag, row by row, rules
// included (pixels[y * columns.size() + x]; a bit each, as every box of a
// page keeps its profile while the page is read).
struct InkProfile {
  std::vector<bool> columns;
  std::vector<bool> rows;
  int height = 0;
  std::vector<int> columnTop;
  std::vector<int> columnBottom;
  std::vector<bool> pixels;
};
constexpr int kInkDistance = 48;
constexpr double kRuleRowShare = 0.9;
InkProfile InkProfileOf(const ColourImage& image);
InkProfile InkProfileOf(const ColourImage& image, Bgr background);

// True when the pixel (three bytes, blue, green, red) is ink on background.
inline bool IsInk(const std::uint8_t* pixel, Bgr background) {
  for (int c = 0; c < 3; ++c) {
    const int difference = pixel[c] - background.v[c];
    if (difference >= kInkDistance || -difference >= kInkDistance) return true;
  }
  return false;
}
