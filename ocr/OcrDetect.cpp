// Detection's arithmetic: input size and normalisation, and boxes from the
// probability map. Screen text runs horizontally, so regions are axis-aligned
// rectangles; the map is read in one pass with an explicit stack, so a large
// region costs no recursion.
#include "ocr/OcrDetect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

int EstimateTextHeight(const ColourImage& image) {
  const InkProfile ink = InkProfileOf(image);
  std::vector<int> bands;
  int run = 0;
  for (size_t y = 0; y <= ink.rows.size(); ++y) {
    if (y < ink.rows.size() && ink.rows[y]) {
      ++run;
    } else if (run > 0) {
      bands.push_back(run);
      run = 0;
    }
  }
  if (bands.empty()) return 0;
  std::nth_element(bands.begin(), bands.begin() + bands.size() / 2, bands.end());
  return bands[bands.size() / 2];
}

DetectionSize ChooseDetectionSize(int width, int height, int textHeight) {
  DetectionSize size;
  if (width <= 0 || height <= 0) return size;
  const int longer = std::max(width, height);
  const double enlarge =
      textHeight > 0 ? std::clamp(static_cast<double>(kDetectionTextHeight) / textHeight, 1.0, kDetectionMaxUpscale)
                     : kDetectionMaxUpscale;
  const int room = kDetectionMaxSide - 2 * kDetectionMargin;
  const double ratio = std::min(static_cast<double>(room) / longer, enlarge);
  size.contentWidth = std::clamp(static_cast<int>(std::lround(width * ratio)), 1, room);
  size.contentHeight = std::clamp(static_cast<int>(std::lround(height * ratio)), 1, room);
  size.width = AlignUp(size.contentWidth + 2 * kDetectionMargin);
  size.height = AlignUp(size.contentHeight + 2 * kDetectionMargin);
  return size;
}

std::vector<float> DetectionInput(const ColourImage& image, DetectionSize size) {
  const ColourImage content = ResizeBilinear(image, size.contentWidth, size.contentHeight);
  const size_t plane = static_cast<size_t>(size.width) * size.height;
  std::vector<float> input(plane * 3);
  const Bgr background = BackgroundOf(image);
  for (int c = 0; c < 3; ++c) {
    const float fill = (background.v[c] / 255.0f - kDetectionMean[c]) / kDetectionDeviation[c];
    std::fill(input.begin() + c * plane, input.begin() + (c + 1) * plane, fill);
  }
  for (int y = 0; y < content.height; ++y) {
    const std::uint8_t* row = content.bgr.data() + static_cast<size_t>(y) * content.width * 3;
    const size_t at = static_cast<size_t>(y + kDetectionMargin) * size.width + kDetectionMargin;
    for (int x = 0; x < content.width; ++x) {
      for (int c = 0; c < 3; ++c)
        input[c * plane + at + x] = (row[x * 3 + c] / 255.0f - kDetectionMean[c]) / kDetectionDeviation[c];
    }
  }
  return input;
}

double UnclipDistance(double width, double height, double ratio) {
  if (width <= 0 || height <= 0) return 0;
  return width * height * ratio / (2 * (width + height));
}

std::vector<TextBox> BoxesFromProbabilityMap(const float* map, const DetectionSize& size, int sourceWidth,
                                             int sourceHeight, const DetectionParams& params) {
  std::vector<TextBox> boxes;
  const int mapWidth = size.width, mapHeight = size.height;
  if (!map || mapWidth <= 0 || mapHeight <= 0 || size.contentWidth <= 0 || size.contentHeight <= 0) return boxes;
  const double scaleX = static_cast<double>(sourceWidth) / size.contentWidth;
  const double scaleY = static_cast<double>(sourceHeight) / size.contentHeight;
  const double m = kDetectionMargin;
  for (const Region& region : FindRegions(map, mapWidth, mapHeight, params.pixelThreshold)) {
    if (static_cast<int>(boxes.size()) >= params.maxBoxes) break;
    const double width = region.maxX - region.minX + 1;
    const double height = region.maxY - region.minY + 1;
    if (std::min(width, height) < params.minSide) continue;
    const float score = MeanInside(map, mapWidth, region);
    if (score < params.boxThreshold) continue;
    const double grow = UnclipDistance(width, height, params.unclipRatio);
    TextBox box;
    box.left = std::clamp(static_cast<int>(std::lround((region.minX - grow - m) * scaleX)), 0, sourceWidth);
    box.right = std::clamp(static_cast<int>(std::lround((region.maxX + 1 + grow - m) * scaleX)), 0, sourceWidth);
    box.top = std::clamp(static_cast<int>(std::lround((region.minY - grow - m) * scaleY)), 0, sourceHeight);
    box.bottom = std::clamp(static_cast<int>(std::lround((region.maxY + 1 + grow - m) * scaleY)), 0, sourceHeight);
    box.score = score;
    if (box.right - box.left < 1 || box.bottom - box.top < 1) continue;
    boxes.push_back(box);
  }
  return boxes;
}
