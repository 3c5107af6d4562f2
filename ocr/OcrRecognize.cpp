// Recognition's arithmetic: batch input and greedy decoding.
#include "ocr/OcrRecognize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "platform/Text.h"

// Nonpositive sides give 1. Otherwise the width is ceil(48 * width / height), capped at one
// million before the int cast so that an extreme ratio cannot overflow. For example, 100x20 gives
// 240, and 101x20 gives ceil(242.4) = 243.
int RecognitionWidth(int width, int height) {
  if (width <= 0 || height <= 0) return 1;
  const double scaled = std::ceil(static_cast<double>(kRecognitionHeight) * width / height);
  return std::max(1, static_cast<int>(std::min(scaled, 1e6)));
}

// Each region's width is taken from its unclipped area, and the running width starts at
// kRecognitionMinWidth. So a batch of short crops is still 160 wide.
int BatchWidth(const std::vector<ReadRegion>& regions) {
  int width = kRecognitionMinWidth;
  for (const ReadRegion& r : regions)
    width = std::max(width, RecognitionWidth(r.area.right - r.area.left, r.area.bottom - r.area.top));
  return width;
}

namespace {

// Where output pixel i of `count` takes its value from on an axis of
// `length` pixels starting at `start`: two neighbouring pixels and the weight
// of the second, as ResizeBilinear samples.
struct Tap {
  int first = 0;
  int second = 0;
  float weight = 0;
};

// Pixel centres map onto pixel centres, and a negative source is clamped to 0. For example, length
// 10 into count 5 has scale 2: output 0 samples 0.5, reading columns 0 and 1 at weight 0.5, and
// output 4 samples 8.5, reading 8 and 9. At the last column, second repeats first. Count must be
// at least 1.
std::vector<Tap> TapsAlong(int start, int length, int count) {
  std::vector<Tap> taps(static_cast<size_t>(count));
  const double scale = static_cast<double>(length) / count;
  for (int i = 0; i < count; ++i) {
    const double source = std::max(0.0, (i + 0.5) * scale - 0.5);
    const int first = std::min(static_cast<int>(source), length - 1);
    const int second = first + 1 < length ? first + 1 : first;
    taps[static_cast<size_t>(i)] = {start + first, start + second, static_cast<float>(source - first)};
  }
  return taps;
}

}  // namespace

std::vector<float> RecognitionInput(const ColourImage& picture, const std::vector<ReadRegion>& regions,
                                    int batchWidth) {
  const size_t plane = static_cast<size_t>(kRecognitionHeight) * batchWidth;
  // The buffer starts at zero, so columns right of a region's width, and regions skipped below,
  // stay as the padding value 0.
  std::vector<float> input(regions.size() * 3 * plane, 0.0f);
  float table[256];
  // The normalisation is done once per byte value: 0 becomes -1, 255 becomes 1, and 128 becomes
  // about 0.004.
  for (int v = 0; v < 256; ++v) table[v] = (v / 255.0f - 0.5f) / 0.5f;
  for (size_t n = 0; n < regions.size(); ++n) {
    const ReadRegion& r = regions[n];
    // The area is clipped to the picture; a region left empty keeps its zero planes.
    const PictureRect area = {std::max(r.area.left, 0), std::max(r.area.top, 0), std::min(r.area.right, picture.width),
                              std::min(r.area.bottom, picture.height)};
    if (area.right <= area.left || area.bottom <= area.top) continue;
    // The width is capped at batchWidth, since clipping may change the region's shape from the one
    // BatchWidth measured.
    const int width =
        std::min(RecognitionWidth(area.right - area.left, area.bottom - area.top), batchWidth);
    const std::vector<Tap> xs = TapsAlong(area.left, area.right - area.left, width);
    const std::vector<Tap> ys = TapsAlong(area.top, area.bottom - area.top, kRecognitionHeight);
    // A sample outside keep reads the background's three bytes in place of the pixel.
    auto kept = [&r](int x, int y) { return x >= r.keep.left && x < r.keep.right && y >= r.keep.top && y < r.keep.bottom; };
    float* planes = input.data() + n * 3 * plane;
    for (int y = 0; y < kRecognitionHeight; ++y) {
      const Tap& ty = ys[static_cast<size_t>(y)];
      for (int x = 0; x < width; ++x) {
        const Tap& tx = xs[static_cast<size_t>(x)];
        const int columns[2] = {tx.first, tx.second};
        const int rows[2] = {ty.first, ty.second};
        const std::uint8_t* p[2][2];
        for (int a = 0; a < 2; ++a)
          for (int b = 0; b < 2; ++b)
            p[a][b] = kept(columns[b], rows[a])
                          ? picture.bgr.data() + (static_cast<size_t>(rows[a]) * picture.width + columns[b]) * 3
                          : r.background.v;
        for (int c = 0; c < 3; ++c) {
          // The two upper samples are blended by the column weight, then the two lower ones, then
          // the two results by the row weight. Rows of the plane are batchWidth apart, not width.
          const float upper = table[p[0][0][c]] + (table[p[0][1][c]] - table[p[0][0][c]]) * tx.weight;
          const float lower = table[p[1][0][c]] + (table[p[1][1][c]] - table[p[1][0][c]]) * tx.weight;
          planes[c * plane + static_cast<size_t>(y) * batchWidth + x] = upper + (lower - upper) * ty.weight;
        }
      }
    }
  }
  return input;
}

// For example, "a\r\nb\n\nc" gives "a", "b", "" and "c". A final line break adds no empty entry,
// because the loop stops once start reaches the end.
std::vector<std::wstring> ParseKeys(const std::string& utf8) {
  std::vector<std::wstring> keys;
  size_t start = 0;
  while (start < utf8.size()) {
    size_t end = utf8.find('\n', start);
    if (end == std::string::npos) end = utf8.size();
    size_t stop = end;
    if (stop > start && utf8[stop - 1] == '\r') --stop;
    keys.push_back(WideFromUtf8(utf8.substr(start, stop - start)));
    start = end + 1;
  }
  return keys;
}

// steps is recorded even when the scores are rejected.
DecodedText CtcGreedyDecode(const float* scores, int steps, int classes, const std::vector<std::wstring>& keys) {
  DecodedText text;
  text.steps = steps;
  if (!scores || steps <= 0 || classes <= 0) return text;
  int previous = 0;
  double confidenceSum = 0;
  for (int t = 0; t < steps; ++t) {
    const float* row = scores + static_cast<size_t>(t) * classes;
    // On a tie, max_element keeps the lowest class.
    const int best = static_cast<int>(std::max_element(row, row + classes) - row);
    // Consecutive steps of one class extend the last character. A blank between them resets
    // previous, so step classes 0,5,5,0,5,3 give key 5 (steps 1 to 2), key 5 (step 4) and key 3
    // (step 5).
    if (best != 0 && best == previous) {
      text.chars.back().lastStep = t;
    } else if (best != 0) {
      DecodedChar c;
      // Class 0 is the blank, so class k reads keys[k - 1].
      c.text = best <= static_cast<int>(keys.size()) ? keys[static_cast<size_t>(best) - 1] : std::wstring(L" ");
      c.firstStep = c.lastStep = t;
      text.chars.push_back(c);
      // Only the score at a character's first step counts toward the mean.
      confidenceSum += row[best];
    }
    previous = best;
  }
  if (!text.chars.empty()) text.confidence = static_cast<float>(confidenceSum / text.chars.size());
  return text;
}

CropPiece WithReadMargin(CropPiece piece, int width, int height, int room) {
  // Only a piece that reaches the crop's end gets the margin.
  if (piece.to < width) return piece;
  // For example, height 30 gives lround(7.5) = 8 columns, cut to 5 if room is 5. A negative room
  // counts as 0, which leaves the piece unchanged. The grown piece's to then exceeds width.
  const int margin = std::min(static_cast<int>(std::lround(kReadMargin * height)), std::max(room, 0));
  if (margin == 0) return piece;
  piece.to += margin;
  piece.paintedAfter = true;
  return piece;
}

std::vector<std::vector<size_t>> PlanRecognitionBatches(const std::vector<int>& widths,
                                                        const std::vector<int>& heights) {
  // Entries beyond the shorter vector are ignored.
  const size_t count = std::min(widths.size(), heights.size());
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  auto shape = [&](size_t i) { return static_cast<double>(widths[i]) / std::max(heights[i], 1); };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return shape(a) < shape(b); });
  std::vector<std::vector<size_t>> batches;
  int batchWidth = 0;
  for (size_t index : order) {
    const int width = std::max(RecognitionWidth(widths[index], heights[index]), kRecognitionMinWidth);
    const int wider = std::max(batchWidth, width);
    // A crop joins the last batch only if the batch's widest crop, itself included, times the new
    // count stays within 1280 columns. Eight crops of 160 fit, and the ninth opens a batch. A
    // 2000-column crop opens its own batch, and the next crop cannot join it.
    const bool fits = !batches.empty() && static_cast<long long>(wider) *
                                                  static_cast<long long>(batches.back().size() + 1) <=
                                              kRecognitionBatchColumns;
    if (!fits) {
      batches.emplace_back();
      batchWidth = 0;
    }
    batches.back().push_back(index);
    batchWidth = std::max(batchWidth, width);
  }
  return batches;
}

namespace {

// The runs of columns [start, end) of the crop whose ink flag is `inked`,
// left to right; a column beyond the known ones counts as ink.
std::vector<std::pair<int, int>> RunsOf(int width, const std::vector<bool>& inkColumns, bool inked) {
  std::vector<std::pair<int, int>> runs;
  // Runs cover only columns below both width and the flags' length. For example, flags 0,1,1,0,1
  // give ink runs (1,3) and (4,5).
  const int known = std::min(width, static_cast<int>(inkColumns.size()));
  for (int x = 0; x < known;) {
    if (inkColumns[static_cast<size_t>(x)] != inked) {
      ++x;
      continue;
    }
    int end = x;
    while (end < known && inkColumns[static_cast<size_t>(end)] == inked) ++end;
    runs.push_back({x, end});
    x = end;
  }
  return runs;
}

// A glyph as the columns show it: a run of ink columns, and whether it is
// solid (see SplitLongCrop).
struct Glyph {
  int from = 0;
  int to = 0;
  bool solid = false;
  bool whole = false;
};

std::vector<Glyph> GlyphsOf(int width, int height, const InkProfile& ink, double text) {
  std::vector<Glyph> glyphs;
  for (const std::pair<int, int>& run : RunsOf(width, ink.columns, true)) {
    // A run whose columns report no top gets a negative height, so it is neither solid nor whole.
    int top = height, bottom = -1;
    for (int x = run.first; x < run.second; ++x) {
      if (static_cast<size_t>(x) >= ink.columnTop.size() || ink.columnTop[static_cast<size_t>(x)] < 0) continue;
      top = std::min(top, ink.columnTop[static_cast<size_t>(x)]);
      bottom = std::max(bottom, ink.columnBottom[static_cast<size_t>(x)]);
    }
    const int wide = run.second - run.first, tall = bottom - top + 1;
    // With text 20, solid needs 5 columns wide and 10 rows tall; whole needs 14 to 24 wide and 14
    // tall.
    const bool solid = wide >= kSolidWidth * text && tall >= kSolidHeight * text;
    const bool whole = wide >= kWholeGlyph * text && wide <= kWholeGlyphMost * text && tall >= kWholeGlyph * text;
    glyphs.push_back({run.first, run.second, solid, whole});
  }
  return glyphs;
}

}  // namespace

std::vector<CropPiece> SplitLongCrop(int width, int height, const InkProfile& ink, int pieceColumns) {
  if (width <= 0 || height <= 0) return {};
  const int scaled = RecognitionWidth(width, height);
  pieceColumns = std::max(pieceColumns, 1);
  // A short crop is one piece, its own part the whole crop, with no context.
  if (scaled <= pieceColumns) return {{0, width, 0, width, false, false}};
  // For example, width 2000 and height 30 scale to 3200 columns. That makes 5 pieces of 400 crop
  // columns with reach 160, so the first even split is at 400 with window [240, 560], and the
  // context is 15 columns.
  const int count = (scaled + pieceColumns - 1) / pieceColumns;
  const double piece = static_cast<double>(width) / count;  // in the crop's columns
  const int reach = std::max(1, static_cast<int>(kSeamReach * piece));
  const double text = ink.height > 0 ? ink.height : height;
  const std::vector<Glyph> glyphs = GlyphsOf(width, height, ink, text);
  struct Cut {
    int at = 0;
    bool painted = false;
  };
  std::vector<Cut> cuts = {{0, false}};
  for (int k = 1; k < count; ++k) {
    const int even = static_cast<int>(static_cast<long long>(width) * k / count);
    // The window a cut may fall in: within reach of the even split, leaving
    // each side at least a column.
    const int low = std::max(cuts.back().at + 1, even - reach);
    const int high = std::min(width - 1, even + reach);
    bool wholeNear = false;
    // A whole glyph overlapping the window marks the area as ideographs.
    for (const Glyph& g : glyphs) wholeNear = wholeNear || (g.to > low && g.from <= high && g.whole);
    Cut cut{even, false};
    // The best gap so far: its rank (see the header), width and distance
    // from the even split. The gaps are those between two glyphs.
    int bestRank = -1, bestWidth = 0;
    double bestDistance = 0;
    for (size_t i = 0; i + 1 < glyphs.size(); ++i) {
      const Glyph& left = glyphs[i];
      const Glyph& right = glyphs[i + 1];
      // Only the part of the gap inside the window counts.
      const int start = std::max(left.to, low), end = std::min(right.from, high + 1);
      if (end <= start) continue;
      const int length = end - start;
      const bool wide = length >= kSeamGapRatio * text;
      // Where whole glyphs are near, a gap not beside one may be inside an
      // ideograph, however wide (八 has a word's gap inside).
      const bool beside = left.whole || right.whole;
      int rank = 0;
      // Any gap with a non-solid neighbour ranks 0, which still beats having no gap. With no gap
      // at all, the cut stays at the even split, unpainted.
      if (left.solid && right.solid) rank = wholeNear && !beside ? 1 : wide ? 4 : beside ? 3 : 2;
      const double distance = std::abs((start + end) / 2.0 - even);
      bool better = rank > bestRank;
      if (rank == bestRank)
        better = rank == 4 ? distance < bestDistance
                           : length > bestWidth || (length == bestWidth && distance < bestDistance);
      if (!better) continue;
      bestRank = rank;
      bestWidth = length;
      bestDistance = distance;
      // The cut falls at the middle of the gap's part, and it is painted from rank 2 up.
      cut = {(start + end) / 2, rank >= 2};
    }
    // The clamp keeps cuts strictly rising and short of the end, so every own part has at least
    // one column.
    cut.at = std::clamp(cut.at, cuts.back().at + 1, width - 1);
    cuts.push_back(cut);
  }
  cuts.push_back({width, false});
  const int context = static_cast<int>(std::lround(kRecognitionContext * height));
  std::vector<CropPiece> pieces;
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    CropPiece p;
    p.ownFrom = cuts[k].at;
    p.ownTo = cuts[k + 1].at;
    p.paintedBefore = cuts[k].painted;
    p.paintedAfter = cuts[k + 1].painted;
    // Context is added on both sides and clipped to the crop. The painted flags tell whether those
    // extra columns are painted over or read as they are.
    p.from = std::max(0, p.ownFrom - context);
    p.to = std::min(width, p.ownTo + context);
    pieces.push_back(p);
  }
  return pieces;
}
