// Detection's arithmetic: input size and normalisation, and boxes from the
// probability map. Screen text runs horizontally, so regions are axis-aligned
// rectangles; the map is read in one pass with an explicit stack, so a large
// region costs no recursion.
#include "ocr/OcrDetect.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// The per-channel statistics the detection network was trained with, in the
// blue, green, red order of our pixels.
constexpr float kDetectionMean[3] = {0.485f, 0.456f, 0.406f};
constexpr float kDetectionDeviation[3] = {0.229f, 0.224f, 0.225f};

int AlignUp(int side) { return (side + kDetectionAlign - 1) / kDetectionAlign * kDetectionAlign; }

struct Region {
  int minX = 0;
  int minY = 0;
  int maxX = 0;  // inclusive
  int maxY = 0;
};

// Connected regions of the above-threshold values, 8-neighbourhood.
std::vector<Region> FindRegions(const float* map, int width, int height, float threshold) {
  std::vector<Region> regions;
  std::vector<std::uint8_t> seen(static_cast<size_t>(width) * height, 0);
  std::vector<int> stack;
  for (int start = 0; start < width * height; ++start) {
    if (seen[start] || map[start] <= threshold) continue;
    Region region;
    region.minX = region.maxX = start % width;
    region.minY = region.maxY = start / width;
    seen[start] = 1;
    stack.push_back(start);
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      const int x = at % width, y = at / width;
      region.minX = std::min(region.minX, x);
      region.maxX = std::max(region.maxX, x);
      region.minY = std::min(region.minY, y);
      region.maxY = std::max(region.maxY, y);
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const int next = ny * width + nx;
          if (seen[next] || map[next] <= threshold) continue;
          seen[next] = 1;
          stack.push_back(next);
        }
      }
    }
    regions.push_back(region);
  }
  return regions;
}

float MeanInside(const float* map, int width, const Region& r) {
  double sum = 0;
  for (int y = r.minY; y <= r.maxY; ++y)
    for (int x = r.minX; x <= r.maxX; ++x) sum += map[static_cast<size_t>(y) * width + x];
  const double count = static_cast<double>(r.maxX - r.minX + 1) * (r.maxY - r.minY + 1);
  return static_cast<float>(sum / count);
}

}  // namespace

int EstimateTextHeight(const ColourImage& image, Bgr background) {
  if (image.width <= 0 || image.height <= 0) return 0;
  std::vector<int> bands;
  std::vector<std::uint8_t> inked(static_cast<size_t>(kTextHeightStrip) * image.height);
  for (int left = 0; left < image.width; left += kTextHeightStrip) {
    const int right = std::min(image.width, left + kTextHeightStrip);
    const int width = right - left;
    // Which pixels of the strip are ink (1), and which of those belong to
    // an upright run of ink taller than kRuleRun (2): a rule or a border of a
    // table or a panel, not text.
    for (int y = 0; y < image.height; ++y) {
      const std::uint8_t* p = image.bgr.data() + (static_cast<size_t>(y) * image.width + left) * 3;
      for (int x = 0; x < width; ++x, p += 3) inked[static_cast<size_t>(y) * width + x] = IsInk(p, background);
    }
    for (int x = 0; x < width; ++x) {
      for (int y = 0; y < image.height;) {
        if (!inked[static_cast<size_t>(y) * width + x]) {
          ++y;
          continue;
        }
        int end = y;
        while (end < image.height && inked[static_cast<size_t>(end) * width + x]) ++end;
        if (end - y > kRuleRun)
          for (int r = y; r < end; ++r) inked[static_cast<size_t>(r) * width + x] = 2;
        y = end;
      }
    }
    int run = 0;
    for (int y = 0; y <= image.height; ++y) {
      int ink = 0, text = 0;
      if (y < image.height) {
        for (int x = 0; x < width; ++x) {
          const std::uint8_t i = inked[static_cast<size_t>(y) * width + x];
          ink += i != 0;
          text += i == 1;
        }
      }
      if (text > 0 && ink < width) {
        ++run;
      } else if (run > 0) {
        if (run >= kLeastTextBand) bands.push_back(run);
        run = 0;
      }
    }
  }
  if (bands.empty()) return 0;
  std::nth_element(bands.begin(), bands.begin() + bands.size() / 2, bands.end());
  return bands[bands.size() / 2];
}

std::vector<int> TileStarts(int length, int tile, int overlap) {
  if (length <= tile || tile <= overlap) return {0};
  const int stride = tile - overlap;
  const int count = (length - overlap + stride - 1) / stride;  // at least 2
  std::vector<int> starts;
  for (int i = 0; i < count; ++i)
    starts.push_back(static_cast<int>(static_cast<long long>(length - tile) * i / (count - 1)));
  return starts;
}

DetectionPlan PlanDetection(int width, int height, int textHeight) {
  DetectionPlan plan;
  if (width <= 0 || height <= 0) return plan;
  plan.scale = textHeight > 0 ? std::clamp(static_cast<double>(kDetectionTextHeight) / textHeight,
                                           kDetectionMinScale, kDetectionMaxUpscale)
                              : kDetectionMaxUpscale;
  // Large text is brought down only where that spares tiles: a picture that
  // runs at once at its own size keeps it.
  if (plan.scale < 1.0 && static_cast<long long>(AlignUp(width + 2 * kDetectionMargin)) *
                                  AlignUp(height + 2 * kDetectionMargin) <=
                              kDetectionWholeBudget)
    plan.scale = 1.0;
  const int contentWidth = std::max(1, static_cast<int>(std::lround(width * plan.scale)));
  const int contentHeight = std::max(1, static_cast<int>(std::lround(height * plan.scale)));
  plan.canvasWidth = contentWidth + 2 * kDetectionMargin;
  plan.canvasHeight = contentHeight + 2 * kDetectionMargin;
  const long long whole = static_cast<long long>(AlignUp(plan.canvasWidth)) * AlignUp(plan.canvasHeight);
  if (whole <= kDetectionWholeBudget) {
    plan.tiles.push_back({0, 0, AlignUp(plan.canvasWidth), AlignUp(plan.canvasHeight)});
    return plan;
  }
  // A side shorter than a tile is one tile of its own aligned length.
  const int tileWidth = std::min(kDetectionTile, AlignUp(plan.canvasWidth));
  const int tileHeight = std::min(kDetectionTile, AlignUp(plan.canvasHeight));
  for (int top : TileStarts(plan.canvasHeight, tileHeight, kDetectionOverlap))
    for (int left : TileStarts(plan.canvasWidth, tileWidth, kDetectionOverlap))
      plan.tiles.push_back({left, top, tileWidth, tileHeight});
  return plan;
}

namespace {

// Where the canvas pixels of one axis of a tile come from in the picture:
// two neighbouring picture pixels and the weight of the second, or none
// (outside the picture: the background).
struct Taps {
  std::vector<int> first;  // -1 outside the picture
  std::vector<float> weight;
};

Taps TapsOf(int start, int count, int pictureLength, int contentLength) {
  Taps taps;
  taps.first.resize(count);
  taps.weight.resize(count);
  for (int i = 0; i < count; ++i) {
    const int at = start + i - kDetectionMargin;  // in content pixels
    if (at < 0 || at >= contentLength) {
      taps.first[i] = -1;
      continue;
    }
    const double source = (at + 0.5) * pictureLength / contentLength - 0.5;
    const double clamped = std::clamp(source, 0.0, static_cast<double>(pictureLength - 1));
    int first = static_cast<int>(clamped);
    if (first >= pictureLength - 1) first = std::max(0, pictureLength - 2);
    taps.first[i] = first;
    taps.weight[i] = pictureLength > 1 ? static_cast<float>(clamped - first) : 0.0f;
  }
  return taps;
}

int ContentLength(int pictureLength, double scale) {
  return std::max(1, static_cast<int>(std::lround(pictureLength * scale)));
}

}  // namespace

void FillDetectionInput(const ColourImage& image, const DetectionPlan& plan, const DetectionTile& tile,
                        Bgr background, float* planes) {
  // The normalisation is linear, so each channel's 256 values are normalised
  // once and the resampling interpolates normalised values.
  float table[3][256];
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) table[c][v] = (v / 255.0f - kDetectionMean[c]) / kDetectionDeviation[c];
  const size_t plane = static_cast<size_t>(tile.width) * tile.height;
  const Taps xs = TapsOf(tile.left, tile.width, image.width, ContentLength(image.width, plan.scale));
  const Taps ys = TapsOf(tile.top, tile.height, image.height, ContentLength(image.height, plan.scale));
  const size_t stride = static_cast<size_t>(image.width) * 3;
  const int nextColumn = image.width > 1 ? 3 : 0;
  for (int y = 0; y < tile.height; ++y) {
    float* out[3] = {planes + static_cast<size_t>(y) * tile.width, planes + plane + static_cast<size_t>(y) * tile.width,
                     planes + 2 * plane + static_cast<size_t>(y) * tile.width};
    if (ys.first[y] < 0 || image.bgr.empty()) {
      for (int c = 0; c < 3; ++c) std::fill(out[c], out[c] + tile.width, table[c][background.v[c]]);
      continue;
    }
    const std::uint8_t* upper = image.bgr.data() + ys.first[y] * stride;
    const std::uint8_t* lower = image.height > 1 ? upper + stride : upper;
    const float wy = ys.weight[y];
    for (int x = 0; x < tile.width; ++x) {
      const int sx = xs.first[x];
      if (sx < 0) {
        for (int c = 0; c < 3; ++c) out[c][x] = table[c][background.v[c]];
        continue;
      }
      const float wx = xs.weight[x];
      const std::uint8_t* a = upper + sx * 3;
      const std::uint8_t* b = lower + sx * 3;
      for (int c = 0; c < 3; ++c) {
        const float top = table[c][a[c]] + (table[c][a[c + nextColumn]] - table[c][a[c]]) * wx;
        const float bottom = table[c][b[c]] + (table[c][b[c + nextColumn]] - table[c][b[c]]) * wx;
        out[c][x] = top + (bottom - top) * wy;
      }
    }
  }
}

InkGrid InkGridOf(const ColourImage& image, Bgr background) {
  InkGrid grid;
  if (image.width <= 0 || image.height <= 0) return grid;
  grid.columns = (image.width + kInkCell - 1) / kInkCell;
  grid.rows = (image.height + kInkCell - 1) / kInkCell;
  std::vector<std::uint8_t> cells(static_cast<size_t>(grid.columns) * grid.rows, 0);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* p = image.bgr.data() + static_cast<size_t>(y) * image.width * 3;
    std::uint8_t* row = cells.data() + static_cast<size_t>(y / kInkCell) * grid.columns;
    for (int x = 0; x < image.width; ++x, p += 3)
      if (IsInk(p, background)) row[x / kInkCell] = 1;
  }
  const int w = grid.columns + 1;
  grid.sums.assign(static_cast<size_t>(w) * (grid.rows + 1), 0);
  for (int r = 0; r < grid.rows; ++r)
    for (int c = 0; c < grid.columns; ++c)
      grid.sums[(r + 1) * w + c + 1] = cells[static_cast<size_t>(r) * grid.columns + c] + grid.sums[r * w + c + 1] +
                                       grid.sums[(r + 1) * w + c] - grid.sums[r * w + c];
  return grid;
}

bool HasInk(const InkGrid& grid, int left, int top, int right, int bottom) {
  if (grid.columns <= 0 || right <= left || bottom <= top) return false;
  const int c0 = std::clamp(left / kInkCell, 0, grid.columns);
  const int c1 = std::clamp((right + kInkCell - 1) / kInkCell, 0, grid.columns);
  const int r0 = std::clamp(top / kInkCell, 0, grid.rows);
  const int r1 = std::clamp((bottom + kInkCell - 1) / kInkCell, 0, grid.rows);
  const int w = grid.columns + 1;
  return grid.sums[r1 * w + c1] - grid.sums[r0 * w + c1] - grid.sums[r1 * w + c0] + grid.sums[r0 * w + c0] > 0;
}

PictureRect TilePictureRect(const DetectionPlan& plan, const DetectionTile& tile, int width, int height) {
  PictureRect rect;
  if (plan.scale <= 0) return rect;
  auto back = [&](int canvas, int length) {
    return std::clamp(static_cast<int>(std::floor((canvas - kDetectionMargin) / plan.scale)), 0, length);
  };
  auto backUp = [&](int canvas, int length) {
    return std::clamp(static_cast<int>(std::ceil((canvas - kDetectionMargin) / plan.scale)) + 1, 0, length);
  };
  rect.left = back(tile.left, width);
  rect.top = back(tile.top, height);
  rect.right = backUp(tile.left + tile.width, width);
  rect.bottom = backUp(tile.top + tile.height, height);
  return rect;
}

double UnclipDistance(double width, double height, double ratio) {
  if (width <= 0 || height <= 0) return 0;
  return width * height * ratio / (2 * (width + height));
}

std::vector<TextCore> CoresOfTile(const float* map, const DetectionTile& tile, int tileIndex,
                                  const DetectionPlan& plan, const DetectionParams& params) {
  std::vector<TextCore> cores;
  if (!map || tile.width <= 0 || tile.height <= 0) return cores;
  const bool neighbourAbove = tile.top > 0;
  const bool neighbourBelow = tile.top + tile.height < plan.canvasHeight;
  const bool neighbourLeft = tile.left > 0;
  const bool neighbourRight = tile.left + tile.width < plan.canvasWidth;
  for (const Region& region : FindRegions(map, tile.width, tile.height, params.pixelThreshold)) {
    const int width = region.maxX - region.minX + 1;
    const int height = region.maxY - region.minY + 1;
    if (std::min(width, height) < params.minSide) continue;
    // Rows within kDetectionOwnMargin of a side shared with a neighbour
    // belong to the neighbour, which sees whole every line centred there.
    // The margin is less than half the overlap, so that a line centred near
    // the middle of the overlap is kept by both tiles (their maps may place
    // it a pixel apart) and joined.
    const int centre2 = region.minY + region.maxY + 1;  // twice the centre
    const bool theirs = (neighbourAbove && centre2 < 2 * kDetectionOwnMargin) ||
                        (neighbourBelow && centre2 > 2 * (tile.height - kDetectionOwnMargin));
    const bool sliver = (neighbourLeft && region.maxX < kDetectionOwnMargin) ||
                        (neighbourRight && region.minX >= tile.width - kDetectionOwnMargin);
    if (theirs || sliver) continue;
    const float score = MeanInside(map, tile.width, region);
    if (score < params.boxThreshold) continue;
    TextCore core;
    core.minX = region.minX + tile.left;
    core.maxX = region.maxX + tile.left;
    core.minY = region.minY + tile.top;
    core.maxY = region.maxY + tile.top;
    core.score = score;
    core.area = static_cast<double>(width) * height;
    core.tile = tileIndex;
    cores.push_back(core);
  }
  return cores;
}

std::vector<TextCore> MergeTileCores(const std::vector<TextCore>& cores) {
  std::vector<size_t> parent(cores.size());
  for (size_t i = 0; i < parent.size(); ++i) parent[i] = i;
  auto root = [&](size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (size_t i = 0; i < cores.size(); ++i) {
    for (size_t j = i + 1; j < cores.size(); ++j) {
      const TextCore& a = cores[i];
      const TextCore& b = cores[j];
      if (a.tile == b.tile) continue;
      if (std::min(a.maxX, b.maxX) < std::max(a.minX, b.minX)) continue;
      const int overlapY = std::min(a.maxY, b.maxY) - std::max(a.minY, b.minY) + 1;
      const int lower = std::min(a.maxY - a.minY + 1, b.maxY - b.minY + 1);
      if (2 * overlapY < lower) continue;
      parent[root(j)] = root(i);
    }
  }
  // A line's pieces share its height; a piece cut at a tile's side may reach
  // a little above or below it. The joined core spans the pieces from left
  // to right, and upright their extents weighted by their areas.
  std::vector<TextCore> merged;
  std::vector<double> top, bottom;
  std::vector<int> slot(cores.size(), -1);
  for (size_t i = 0; i < cores.size(); ++i) {
    const size_t r = root(i);
    const TextCore& c = cores[i];
    if (slot[r] < 0) {
      slot[r] = static_cast<int>(merged.size());
      merged.push_back(c);
      top.push_back(c.minY * c.area);
      bottom.push_back(c.maxY * c.area);
      continue;
    }
    const size_t at = static_cast<size_t>(slot[r]);
    TextCore& m = merged[at];
    m.score = static_cast<float>((m.score * m.area + c.score * c.area) / (m.area + c.area));
    m.area += c.area;
    m.minX = std::min(m.minX, c.minX);
    m.maxX = std::max(m.maxX, c.maxX);
    top[at] += c.minY * c.area;
    bottom[at] += c.maxY * c.area;
    m.minY = static_cast<int>(std::lround(top[at] / m.area));
    m.maxY = static_cast<int>(std::lround(bottom[at] / m.area));
  }
  return merged;
}

std::vector<TextBox> BoxesFromCores(const std::vector<TextCore>& cores, const DetectionPlan& plan, int width,
                                    int height, const DetectionParams& params) {
  std::vector<TextBox> boxes;
  if (plan.scale <= 0 || width <= 0 || height <= 0) return boxes;
  // Canvas to picture: the content's own length over the picture's, as the
  // input was resampled.
  const double scaleX = static_cast<double>(width) / ContentLength(width, plan.scale);
  const double scaleY = static_cast<double>(height) / ContentLength(height, plan.scale);
  const double m = kDetectionMargin;
  for (const TextCore& core : cores) {
    if (static_cast<int>(boxes.size()) >= params.maxBoxes) break;
    const double w = core.maxX - core.minX + 1;
    const double h = core.maxY - core.minY + 1;
    const double grow = UnclipDistance(w, h, params.unclipRatio);
    TextBox box;
    box.left = std::clamp(static_cast<int>(std::lround((core.minX - grow - m) * scaleX)), 0, width);
    box.right = std::clamp(static_cast<int>(std::lround((core.maxX + 1 + grow - m) * scaleX)), 0, width);
    box.top = std::clamp(static_cast<int>(std::lround((core.minY - grow - m) * scaleY)), 0, height);
    box.bottom = std::clamp(static_cast<int>(std::lround((core.maxY + 1 + grow - m) * scaleY)), 0, height);
    box.score = core.score;
    if (box.right - box.left < 1 || box.bottom - box.top < 1) continue;
    box.core.left = std::clamp(static_cast<int>(std::lround((core.minX - m) * scaleX)), box.left, box.right - 1);
    box.core.right = std::clamp(static_cast<int>(std::lround((core.maxX + 1 - m) * scaleX)), box.core.left + 1,
                                box.right);
    box.core.top = std::clamp(static_cast<int>(std::lround((core.minY - m) * scaleY)), box.top, box.bottom - 1);
    box.core.bottom = std::clamp(static_cast<int>(std::lround((core.maxY + 1 - m) * scaleY)), box.core.top + 1,
                                 box.bottom);
    box.keep = {box.left, box.top, box.right, box.bottom};
    boxes.push_back(box);
  }
  return boxes;
}

namespace {

bool OneLine(const TextBox& a, const TextBox& b) {
  const int overlap = std::min(a.core.bottom, b.core.bottom) - std::max(a.core.top, b.core.top);
  const int lower = std::min(a.core.bottom - a.core.top, b.core.bottom - b.core.top);
  return 2 * overlap >= lower;
}

// The ink-free runs of columns in [from, to) of the two boxes' shared rows
// that are wide enough to part them, as [start, end) pairs, left to right.
std::vector<std::pair<int, int>> PartingGaps(const ColourImage& picture, const TextBox& a, const TextBox& b, int from,
                                             int to) {
  std::vector<std::pair<int, int>> gaps;
  const int left = std::min(a.left, b.left), right = std::max(a.right, b.right);
  const int top = std::max(a.top, b.top), bottom = std::min(a.bottom, b.bottom);
  if (from >= to || bottom <= top) return gaps;
  const ColourImage crop = CropImage(picture, left, top, right, bottom);
  const InkProfile ink = InkProfileOf(crop, DominantColourOf(crop));
  const double least = std::max(1.0, kLineSplitGap * ink.height);
  for (int x = from; x < to;) {
    if (ink.columns[static_cast<size_t>(x - left)]) {
      ++x;
      continue;
    }
    int end = x;
    while (end < to && !ink.columns[static_cast<size_t>(end - left)]) ++end;
    if (end - x >= least) gaps.push_back({x, end});
    x = end;
  }
  return gaps;
}

TextBox Joined(const TextBox& a, const TextBox& b) {
  TextBox box = a;
  box.left = std::min(a.left, b.left);
  box.top = std::min(a.top, b.top);
  box.right = std::max(a.right, b.right);
  box.bottom = std::max(a.bottom, b.bottom);
  const double areaA = static_cast<double>(a.right - a.left) * (a.bottom - a.top);
  const double areaB = static_cast<double>(b.right - b.left) * (b.bottom - b.top);
  box.score = static_cast<float>((a.score * areaA + b.score * areaB) / std::max(areaA + areaB, 1.0));
  box.core = {std::min(a.core.left, b.core.left), std::min(a.core.top, b.core.top),
              std::max(a.core.right, b.core.right), std::max(a.core.bottom, b.core.bottom)};
  box.keep = {box.left, box.top, box.right, box.bottom};
  return box;
}

// The keep of the box shrunk to the first rule on each side of its core.
void TrimRules(const ColourImage& picture, TextBox* box) {
  const ColourImage crop = CropImage(picture, box->left, box->top, box->right, box->bottom);
  if (crop.width <= 0 || crop.height <= 0) return;
  const Bgr background = DominantColourOf(crop);
  auto inkAt = [&](int x, int y) {
    return IsInk(crop.bgr.data() + (static_cast<size_t>(y - box->top) * crop.width + (x - box->left)) * 3, background);
  };
  auto column = [&](int x) {
    int ink = 0;
    for (int y = box->top; y < box->bottom; ++y) ink += inkAt(x, y);
    return ink >= kRuleRowShare * crop.height;
  };
  auto row = [&](int y) {
    int ink = 0;
    for (int x = box->left; x < box->right; ++x) ink += inkAt(x, y);
    return ink >= kRuleRowShare * crop.width;
  };
  for (int x = box->core.left - 1; x >= box->keep.left; --x)
    if (column(x)) { box->keep.left = x + 1; break; }
  for (int x = box->core.right; x < box->keep.right; ++x)
    if (column(x)) { box->keep.right = x; break; }
  for (int y = box->core.top - 1; y >= box->keep.top; --y)
    if (row(y)) { box->keep.top = y + 1; break; }
  for (int y = box->core.bottom; y < box->keep.bottom; ++y)
    if (row(y)) { box->keep.bottom = y; break; }
}

}  // namespace

std::vector<TextBox> SeparateLineBoxes(const std::vector<TextBox>& input, const ColourImage& picture) {
  std::vector<TextBox> boxes = input;
  auto byLeft = [](const TextBox& a, const TextBox& b) { return a.left < b.left; };
  // Boxes of one line with no parting gap between their cores are one box;
  // joining two may make the joined one overlap a third, so again until
  // none is left to join.
  for (bool joined = true; joined;) {
    joined = false;
    std::stable_sort(boxes.begin(), boxes.end(), byLeft);
    for (size_t i = 0; i < boxes.size() && !joined; ++i) {
      for (size_t j = i + 1; j < boxes.size() && boxes[j].left < boxes[i].right && !joined; ++j) {
        const TextBox& a = boxes[i];
        const TextBox& b = boxes[j];
        if (!OneLine(a, b)) continue;
        const TextBox& first = a.core.left <= b.core.left ? a : b;
        const TextBox& second = a.core.left <= b.core.left ? b : a;
        if (first.core.right < second.core.left &&
            !PartingGaps(picture, a, b, first.core.right, second.core.left).empty())
          continue;
        boxes[i] = Joined(a, b);
        boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
        joined = true;
      }
    }
  }
  for (TextBox& box : boxes) TrimRules(picture, &box);
  for (size_t i = 0; i < boxes.size(); ++i) {
    for (size_t j = i + 1; j < boxes.size() && boxes[j].left < boxes[i].right; ++j) {
      TextBox& a = boxes[i].core.left <= boxes[j].core.left ? boxes[i] : boxes[j];
      TextBox& b = boxes[i].core.left <= boxes[j].core.left ? boxes[j] : boxes[i];
      if (!OneLine(a, b)) continue;
      const std::vector<std::pair<int, int>> gaps = PartingGaps(picture, a, b, a.core.right, b.core.left);
      if (gaps.empty()) continue;
      a.keep.right = std::min(a.keep.right, (gaps.front().first + gaps.front().second) / 2);
      b.keep.left = std::max(b.keep.left, (gaps.back().first + gaps.back().second) / 2);
    }
  }
  return boxes;
}

std::vector<TextBox> FitThinBoxes(const std::vector<TextBox>& input, const ColourImage& picture, int textHeight) {
  std::vector<TextBox> boxes = input;
  if (textHeight <= 0) return boxes;
  // Boxes fitted to a lone narrow glyph: kept fitted though they meet no other box.
  std::vector<bool> narrowGlyph(boxes.size(), false);
  for (size_t i = 0; i < boxes.size(); ++i) {
    TextBox& box = boxes[i];
    const bool thin = box.bottom - box.top < kThinBox * textHeight;
    if (!thin && box.right - box.left > textHeight) continue;
    const int centre = (box.top + box.bottom) / 2;
    const int top = std::max(0, centre - textHeight), bottom = std::min(picture.height, centre + textHeight + 1);
    const int reach = 20 * textHeight;
    const int left = std::max(0, box.left - reach), right = std::min(picture.width, box.right + reach);
    if (bottom <= top || right <= left || box.right <= box.left) continue;
    const ColourImage area = CropImage(picture, left, top, right, bottom);
    const Bgr background = DominantColourOf(CropImage(picture, box.left, top, box.right, bottom));
    auto ink = [&](int x, int y) {
      return IsInk(area.bgr.data() + (static_cast<size_t>(y - top) * area.width + (x - left)) * 3, background);
    };
    auto rowInk = [&](int y) {
      for (int x = box.left; x < box.right; ++x)
        if (ink(x, y)) return true;
      return false;
    };
    // The band: the rows with ink in the box's columns around its centre.
    int bandTop = centre, bandBottom = centre + 1;
    if (!rowInk(centre)) continue;
    while (bandTop > top && rowInk(bandTop - 1)) --bandTop;
    while (bandBottom < bottom && rowInk(bandBottom)) ++bandBottom;
    if (bandBottom - bandTop > 2 * textHeight) continue;  // a panel or a rule, not a line
    auto columnInk = [&](int x) {
      for (int y = bandTop; y < bandBottom; ++y)
        if (ink(x, y)) return true;
      return false;
    };
    const int gap = std::max(1, static_cast<int>(std::ceil(kFragmentGap * (bandBottom - bandTop))));
    auto extend = [&](int from, int step, int limit) {
      int last = from, blank = 0;
      for (int x = from + step; x != limit && blank < gap; x += step) {
        if (columnInk(x)) {
          last = x;
          blank = 0;
        } else {
          ++blank;
        }
      }
      return last;
    };
    int inkLeft = box.right, inkRight = box.left - 1;
    for (int x = box.left; x < box.right; ++x)
      if (columnInk(x)) {
        inkLeft = std::min(inkLeft, x);
        inkRight = std::max(inkRight, x);
      }
    if (inkRight < inkLeft) continue;
    inkLeft = extend(inkLeft, -1, left - 1);
    inkRight = extend(inkRight, 1, right);
    const int inkWidth = inkRight - inkLeft + 1;
    narrowGlyph[i] = inkWidth <= kNarrowGlyph * textHeight && inkWidth <= kNarrowGlyph * (bandBottom - bandTop);
    if (!thin && !narrowGlyph[i]) continue;
    box.left = std::min(box.left, inkLeft);
    box.right = std::max(box.right, inkRight + 1);
    box.top = std::min(box.top, std::max(0, bandTop - 1));
    box.bottom = std::max(box.bottom, std::min(picture.height, bandBottom + 1));
    box.core = {box.left, box.top, box.right, box.bottom};
    box.keep = box.core;
  }
  // A fitted box is a fragment only where it meets another box of its line,
  // or a lone narrow glyph; one that is neither is something else drawn thin
  // (a check box's edge) and stays as it was found.
  std::vector<TextBox> kept = boxes;
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i].left == input[i].left && boxes[i].right == input[i].right && boxes[i].top == input[i].top &&
        boxes[i].bottom == input[i].bottom)
      continue;
    bool meets = false;
    for (size_t j = 0; j < boxes.size() && !meets; ++j) {
      const TextBox& a = boxes[i];
      const TextBox& b = boxes[j];
      const int overlapY = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
      meets = j != i && a.left < b.right && b.left < a.right &&
              2 * overlapY >= std::min(a.bottom - a.top, b.bottom - b.top);
    }
    if (!meets && !narrowGlyph[i]) kept[i] = input[i];
  }
  return kept;
}

namespace {

// The rows of low ink under a line, [first, last]; last < 0 where there is none.
struct LowRows {
  int first = INT_MAX, last = -1;
};

// The strip of ink right under boxes[i], in its columns: the rows from its
// bottom (a blank row or two may come first) that hold ink there, ending
// before the row lowBottom with a free row under them, none of that ink in
// another box. Measured on a terminal: the network's box of
// `2026_01_07_0941_add_due_date_index` ends a row above the underscores,
// and the next line's box begins a row below them.
LowRows LowStripUnder(const ColourImage& picture, const std::vector<TextBox>& boxes, size_t i, int lowBottom,
                      Bgr background) {
  const TextBox& box = boxes[i];
  const int x0 = std::max(0, box.left), x1 = std::min(picture.width, box.right);
  auto rowInk = [&](int y, bool* held) {
    bool any = false;
    for (int x = x0; x < x1; ++x) {
      if (!IsInk(picture.bgr.data() + (static_cast<size_t>(y) * picture.width + x) * 3, background)) continue;
      any = true;
      for (size_t j = 0; j < boxes.size() && held; ++j)
        if (j != i && x >= boxes[j].left && x < boxes[j].right && y >= boxes[j].top && y < boxes[j].bottom)
          *held = true;
    }
    return any;
  };
  LowRows strip;
  bool held = false;
  int y = std::max(0, box.bottom);
  while (y < lowBottom && y < picture.height && !rowInk(y, nullptr)) ++y;
  for (; y < lowBottom && y < picture.height && rowInk(y, &held); ++y) {
    strip.first = std::min(strip.first, y);
    strip.last = y;
  }
  if (held || strip.last < 0 || y >= picture.height || rowInk(y, nullptr)) return LowRows();
  return strip;
}

}  // namespace

std::vector<TextBox> TakeInLowMarks(const std::vector<TextBox>& input, const ColourImage& picture) {
  std::vector<TextBox> boxes = input;
  std::vector<bool> grown(boxes.size(), false);
  for (size_t i = 0; i < boxes.size(); ++i) {
    TextBox& box = boxes[i];
    const int height = box.bottom - box.top;
    if (height <= 0 || box.right <= box.left) continue;
    const int lowTop = box.top + static_cast<int>(std::ceil(kLowMarkTop * height));
    const int lowBottom = box.bottom + static_cast<int>(std::ceil(kLowMarkBelow * height));
    const int bottom = std::min(picture.height, lowBottom + 1);
    const int reach = std::max(1, static_cast<int>(std::ceil(kLowMarkReach * height)));
    const int longest = static_cast<int>(kLowMarkLongest * height);
    const Bgr background = DominantColourOf(CropImage(picture, box.left, box.top, box.right, box.bottom));
    auto inkAt = [&](int x, int y) {
      return IsInk(picture.bgr.data() + (static_cast<size_t>(y) * picture.width + x) * 3, background);
    };
    // The rows of the low ink a side takes in, [first, last].
    using Rows = LowRows;
    // 0: no ink in the column; 1: ink, all of it low; 2: ink higher up.
    auto column = [&](int x, Rows* rows) {
      int kind = 0;
      Rows found;
      for (int y = std::max(0, box.top); y < bottom && kind < 2; ++y) {
        if (!inkAt(x, y)) continue;
        kind = y >= lowTop ? 1 : 2;
        found.first = std::min(found.first, y);
        found.last = y;
      }
      if (kind == 1) {
        rows->first = std::min(rows->first, found.first);
        rows->last = std::max(rows->last, found.last);
      }
      return kind;
    };
    // The outermost column of an underscore reached from the side at `from`
    // stepping by `step` (a free gap of up to `reach` first), or `from`
    // itself where there is none: one unbroken run of low ink, at least
    // kLowMarkShortest and at most kLowMarkLongest of the height long, its
    // rows a strip at most kLowMarkThickest of the height thick that ends
    // no more than kLowMarkBelow under the box.
    auto reachLow = [&](int from, int step, Rows* rows) {
      Rows run;
      int first = -1, last = -1, blank = 0;
      for (int x = from; x >= 0 && x < picture.width; x += step) {
        const int kind = column(x, &run);
        if (kind == 2) break;
        if (kind == 0) {
          if (first >= 0 || ++blank > reach) break;
          continue;
        }
        if (first < 0) first = x;
        last = x;
      }
      const int length = first < 0 ? 0 : std::abs(last - first) + 1;
      const int thickest = std::max(2, static_cast<int>(std::ceil(kLowMarkThickest * height)));
      const bool underscore = length >= kLowMarkShortest * height && length <= longest &&
                              run.last - run.first + 1 <= thickest && run.last < lowBottom;
      if (!underscore) return from;
      *rows = run;
      return last;
    };
    // Low ink whose rows hold ink in nearly every column of the box itself
    // is a rule drawn under the line (its glyphs break it into pieces), not
    // underscores (the gaps between a word's glyphs are free there).
    auto underTheBox = [&](const Rows& rows, double share = kLowMarkRuleShare) {
      int under = 0;
      const TextBox& found = input[i];
      for (int x = std::max(0, found.left); x < std::min(picture.width, found.right); ++x) {
        for (int y = rows.first; y <= rows.last; ++y) {
          if (inkAt(x, y)) {
            ++under;
            break;
          }
        }
      }
      return under >= share * (found.right - found.left);
    };
    Rows rightRows, leftRows;
    const int right = reachLow(box.right, 1, &rightRows);
    const int left = reachLow(box.left - 1, -1, &leftRows);
    int lowest = box.bottom;  // one past the lowest row of low ink taken in
    if (right > box.right && !underTheBox(rightRows)) {
      box.right = right + 1;
      lowest = std::max(lowest, rightRows.last + 1);
    }
    if (left < box.left - 1 && !underTheBox(leftRows)) {
      box.left = left;
      lowest = std::max(lowest, leftRows.last + 1);
    }
    if (box.right != input[i].right || box.left != input[i].left) {
      box.bottom = std::min(picture.height, lowest + 1);
      box.core.left = std::min(box.core.left, box.left);
      box.core.right = std::max(box.core.right, box.right);
      box.keep = {box.left, box.top, box.right, box.bottom};
      grown[i] = true;
    }
    const Rows under = LowStripUnder(picture, boxes, i, lowBottom, background);
    if (under.last >= 0 && !underTheBox(under, kLowStripShare)) {
      int end = std::min(picture.height, under.last + 2);  // a free row under the strip too
      for (size_t j = 0; j < boxes.size(); ++j)
        if (j != i && boxes[j].left < box.right && boxes[j].right > box.left && boxes[j].top > under.last)
          end = std::min(end, boxes[j].top);
      box.bottom = std::max(box.bottom, end);
      box.keep.bottom = std::max(box.keep.bottom, end);
    }
  }
  // Boxes of one line that a low mark brought together are one box.
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t i = 0; i < boxes.size() && !joined; ++i) {
      for (size_t j = 0; j < boxes.size() && !joined; ++j) {
        const TextBox& a = boxes[i];
        const TextBox& b = boxes[j];
        const int near = static_cast<int>(kLowMarkJoin * std::min(a.bottom - a.top, b.bottom - b.top));
        if (i == j || !(grown[i] || grown[j]) || !OneLine(a, b) || a.right + near < b.left ||
            b.right + near < a.left)
          continue;
        const bool candidate = a.candidate && b.candidate;
        boxes[i] = Joined(a, b);
        boxes[i].candidate = candidate;
        grown[i] = true;
        boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
        grown.erase(grown.begin() + static_cast<std::ptrdiff_t>(j));
        joined = true;
      }
    }
  }
  return boxes;
}

std::vector<TextBox> JoinUnmarkedInk(const std::vector<TextBox>& input, const ColourImage& picture) {
  std::vector<TextBox> boxes = input;
  // Whether the ink between boxes a and b (a before b) that no other box
  // holds makes them one box.
  auto unmarkedBetween = [&](size_t ia, size_t ib) {
    const TextBox& a = boxes[ia];
    const TextBox& b = boxes[ib];
    const int height = std::max(a.bottom - a.top, b.bottom - b.top);
    if (b.left <= a.right || b.left - a.right > kUnmarkedGapWidest * height) return false;
    const int top = std::min(a.top, b.top), bottom = std::max(a.bottom, b.bottom);
    const int y0 = std::max(0, top - 1), y1 = std::min(picture.height, bottom + 1);
    std::vector<const TextBox*> others;  // the boxes that reach into the gap
    for (size_t k = 0; k < boxes.size(); ++k) {
      const TextBox& o = boxes[k];
      if (k != ia && k != ib && o.left < b.left && o.right > a.right && o.top < y1 && o.bottom > y0)
        others.push_back(&o);
    }
    const Bgr background = DominantColourOf(CropImage(picture, a.right, top, b.left, bottom));
    int loose = 0, longest = 0, first = b.left, last = a.right - 1;
    for (int x = a.right; x < b.left; ++x) {
      int run = 0;  // loose ink straight up from this row
      for (int y = y0; y < y1; ++y) {
        const bool held = std::any_of(others.begin(), others.end(), [&](const TextBox* o) {
          return x >= o->left && x < o->right && y >= o->top && y < o->bottom;
        });
        if (held || !IsInk(picture.bgr.data() + (static_cast<size_t>(y) * picture.width + x) * 3, background)) {
          run = 0;
          continue;
        }
        if (y < top || y >= bottom) return false;
        longest = std::max(longest, ++run);
        first = std::min(first, x), last = std::max(last, x);
        ++loose;
      }
    }
    const bool uprightLine = last - first + 1 <= kUnmarkedLineWidest && longest >= kUnmarkedUpright * (bottom - top);
    return loose >= kUnmarkedInkLeast * height && !uprightLine;
  };
  // A box whose rows lie within another's, or that shares its line.
  auto sameLine = [](const TextBox& a, const TextBox& b) {
    const TextBox& low = a.bottom - a.top <= b.bottom - b.top ? a : b;
    const TextBox& tall = &low == &a ? b : a;
    return OneLine(a, b) || (low.top >= tall.top && low.bottom <= tall.bottom);
  };
  // Nearly touching boxes of which one is a short mark or a candidate.
  auto markBeside = [](const TextBox& a, const TextBox& b) {
    const int ha = a.bottom - a.top, hb = b.bottom - b.top;
    const bool mark = a.candidate || b.candidate || std::min(ha, hb) <= kShortMarkShare * std::max(ha, hb);
    return mark && b.left - a.right <= kLowMarkJoin * std::max(ha, hb);
  };
  // Joins each box with the nearest box of its line after it wherever
  // `joins` says so, until none is left to join.
  auto joinAll = [&](auto joins) {
    for (bool joined = true; joined;) {
      joined = false;
      for (size_t i = 0; i < boxes.size() && !joined; ++i) {
        size_t next = boxes.size();
        for (size_t j = 0; j < boxes.size(); ++j) {
          const TextBox& b = boxes[j];
          if (j == i || b.core.left < boxes[i].core.right || !sameLine(boxes[i], b)) continue;
          if (next == boxes.size() || b.core.left < boxes[next].core.left) next = j;
        }
        if (next == boxes.size() || !joins(i, next)) continue;
        const bool candidate = boxes[i].candidate && boxes[next].candidate;
        boxes[i] = Joined(boxes[i], boxes[next]);
        boxes[i].candidate = candidate;
        boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(next));
        joined = true;
      }
    }
  };
  // Marks first, so that a quote between two words goes with the word it
  // touches; then words across the ink between them.
  joinAll([&](size_t i, size_t next) { return markBeside(boxes[i], boxes[next]); });
  joinAll([&](size_t i, size_t next) {
    return !boxes[i].candidate && !boxes[next].candidate && unmarkedBetween(i, next);
  });
  return boxes;
}

namespace {

// The marks MissedMarks finds among the rows [y0, y1) of the picture, ink
// judged against fill and away from every box (near flags each pixel a box
// comes near), added to *marks. A cluster that reaches the first or last of
// those rows, where they are a bar (inBar), runs on beyond the bar and is no
// mark on it.
void CollectMarks(const ColourImage& picture, const std::vector<std::uint8_t>& near,
                  const std::vector<TextBox>& boxes, int textHeight, int y0, int y1, Bgr fill, bool inBar,
                  std::vector<TextBox>* marks) {
  const int columns = (picture.width + kInkCell - 1) / kInkCell;
  const int rows = (y1 - y0 + kInkCell - 1) / kInkCell;
  auto loose = [&](int x, int y) {
    const size_t at = static_cast<size_t>(y) * picture.width + x;
    return !near[at] && IsInk(picture.bgr.data() + at * 3, fill);
  };
  std::vector<int> cell(static_cast<size_t>(columns) * rows, 0);  // 1 loose ink, then labels from 2
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < picture.width; ++x)
      if (loose(x, y)) cell[static_cast<size_t>((y - y0) / kInkCell) * columns + x / kInkCell] = 1;
  std::vector<int> stack;
  int label = 2;
  for (int start = 0; start < columns * rows; ++start) {
    if (cell[static_cast<size_t>(start)] != 1) continue;
    int c0 = columns, c1 = -1, r0 = rows, r1 = -1;
    cell[static_cast<size_t>(start)] = label;
    stack.push_back(start);
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      const int c = at % columns, r = at / columns;
      c0 = std::min(c0, c), c1 = std::max(c1, c), r0 = std::min(r0, r), r1 = std::max(r1, r);
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          const int nc = c + dc, nr = r + dr;
          if (nc < 0 || nr < 0 || nc >= columns || nr >= rows) continue;
          int& next = cell[static_cast<size_t>(nr) * columns + nc];
          if (next != 1) continue;
          next = label;
          stack.push_back(nr * columns + nc);
        }
      }
    }
    const int own = label++;
    if ((c1 - c0 - 1) * kInkCell > kMarkWidest * textHeight || (r1 - r0 - 1) * kInkCell > kMarkMost * textHeight)
      continue;
    // The cluster's loose ink, to the pixel.
    int left = picture.width, right = -1, top = picture.height, bottom = -1;
    for (int y = y0 + r0 * kInkCell; y < std::min(y1, y0 + (r1 + 1) * kInkCell); ++y) {
      for (int x = c0 * kInkCell; x < std::min(picture.width, (c1 + 1) * kInkCell); ++x) {
        if (cell[static_cast<size_t>((y - y0) / kInkCell) * columns + x / kInkCell] != own || !loose(x, y)) continue;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
    const int inkWidth = right - left + 1, inkHeight = bottom - top + 1;
    if (right < 0 || inkHeight < kMarkLeast * textHeight || inkHeight > kMarkMost * textHeight ||
        inkWidth > kMarkWidest * textHeight || (inBar && (top == y0 || bottom == y1 - 1)))
      continue;
    // Ink around a box (the edges of a button, a field's frame) is not a mark.
    const bool around = std::any_of(boxes.begin(), boxes.end(), [&](const TextBox& b) {
      return b.left <= right && b.right > left && b.top <= bottom && b.bottom > top;
    });
    if (around) continue;
    const int side = static_cast<int>(std::lround(kMarkSideMargin * textHeight));
    const int upright = static_cast<int>(std::lround(kMarkUprightMargin * textHeight));
    TextBox mark;
    mark.left = std::max(0, left - side);
    mark.top = std::max(0, top - upright);
    mark.right = std::min(picture.width, right + 1 + side);
    mark.bottom = std::min(picture.height, bottom + 1 + upright);
    mark.core = {left, top, right + 1, bottom + 1};
    mark.keep = {mark.left, mark.top, mark.right, mark.bottom};
    // Its keep ends where a box begins: what lies there is the box's.
    for (const TextBox& b : boxes) {
      if (b.right <= mark.left || b.left >= mark.right || b.bottom <= mark.top || b.top >= mark.bottom) continue;
      if (b.left >= mark.core.right) mark.keep.right = std::min(mark.keep.right, b.left);
      if (b.right <= mark.core.left) mark.keep.left = std::max(mark.keep.left, b.right);
      if (b.top >= mark.core.bottom) mark.keep.bottom = std::min(mark.keep.bottom, b.top);
      if (b.bottom <= mark.core.top) mark.keep.top = std::max(mark.keep.top, b.bottom);
    }
    mark.candidate = true;
    marks->push_back(mark);
  }
}

}  // namespace

std::vector<TextBox> MissedMarks(const ColourImage& picture, Bgr background, const std::vector<TextBox>& boxes,
                                 int textHeight) {
  std::vector<TextBox> marks;
  if (picture.width <= 0 || picture.height <= 0 || textHeight < 4) return marks;
  // Ink no box comes near, pixel by pixel, and the cells that hold some.
  std::vector<std::uint8_t> near(static_cast<size_t>(picture.width) * picture.height, 0);
  for (const TextBox& b : boxes) {
    const int x0 = std::max(0, b.left - kMarkClearance), x1 = std::min(picture.width, b.right + kMarkClearance);
    const int y0 = std::max(0, b.top - kMarkClearance), y1 = std::min(picture.height, b.bottom + kMarkClearance);
    for (int y = y0; y < y1; ++y) std::fill_n(near.data() + static_cast<size_t>(y) * picture.width + x0, x1 - x0, 1);
  }
  CollectMarks(picture, near, boxes, textHeight, 0, picture.height, background, false, &marks);
  // Bars filled across the page (a status bar, a tab strip): rows on end
  // whose fill, the colour of more than half of each, is one and stands
  // apart from the page's background. Against the page's background the
  // whole bar is ink; the marks on it stand apart from its fill.
  for (int y = 0; y < picture.height;) {
    Bgr fill;
    if (!MajorityColourOfRow(picture, y, &fill) || !IsInk(fill.v, background)) {
      ++y;
      continue;
    }
    int end = y + 1;
    Bgr next;
    while (end < picture.height && MajorityColourOfRow(picture, end, &next) &&
           std::equal(next.v, next.v + 3, fill.v))
      ++end;
    if (end - y > kMarkLeast * textHeight)
      CollectMarks(picture, near, boxes, textHeight, y, end, fill, true, &marks);
    y = end;
  }
  return marks;
}
