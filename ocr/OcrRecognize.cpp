// Recognition's arithmetic: batch input and greedy decoding.
#include "ocr/OcrRecognize.h"

#include <algorithm>
#include <cmath>

#include "platform/Text.h"

int RecognitionWidth(int width, int height) {
  if (width <= 0 || height <= 0) return 1;
  const double scaled = std::ceil(static_cast<double>(kRecognitionHeight) * width / height);
  return std::max(1, static_cast<int>(std::min(scaled, 1e6)));
}

int BatchWidth(const std::vector<ColourImage>& crops) {
  int width = kRecognitionMinWidth;
  for (const ColourImage& crop : crops) width = std::max(width, RecognitionWidth(crop.width, crop.height));
  return width;
}

std::vector<float> RecognitionInput(const std::vector<ColourImage>& crops, int batchWidth) {
  const size_t plane = static_cast<size_t>(kRecognitionHeight) * batchWidth;
  std::vector<float> input(crops.size() * 3 * plane, 0.0f);
  for (size_t n = 0; n < crops.size(); ++n) {
    const int width = std::min(RecognitionWidth(crops[n].width, crops[n].height), batchWidth);
    const ColourImage scaled = ResizeBilinear(crops[n], width, kRecognitionHeight);
    if (scaled.width == 0) continue;
    float* planes = input.data() + n * 3 * plane;
    for (int y = 0; y < kRecognitionHeight; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = scaled.bgr.data() + (static_cast<size_t>(y) * width + x) * 3;
        for (int c = 0; c < 3; ++c)
          planes[c * plane + static_cast<size_t>(y) * batchWidth + x] = (p[c] / 255.0f - 0.5f) / 0.5f;
      }
    }
  }
  return input;
}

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

DecodedText CtcGreedyDecode(const float* scores, int steps, int classes, const std::vector<std::wstring>& keys) {
  DecodedText text;
  text.steps = steps;
  if (!scores || steps <= 0 || classes <= 0) return text;
  int previous = 0;
  double confidenceSum = 0;
  for (int t = 0; t < steps; ++t) {
    const float* row = scores + static_cast<size_t>(t) * classes;
    const int best = static_cast<int>(std::max_element(row, row + classes) - row);
    if (best != 0 && best == previous) {
      text.chars.back().lastStep = t;
    } else if (best != 0) {
      DecodedChar c;
      c.text = best <= static_cast<int>(keys.size()) ? keys[static_cast<size_t>(best) - 1] : std::wstring(L" ");
      c.firstStep = c.lastStep = t;
      text.chars.push_back(c);
      confidenceSum += row[best];
    }
    previous = best;
  }
  if (!text.chars.empty()) text.confidence = static_cast<float>(confidenceSum / text.chars.size());
  return text;
}

std::vector<std::vector<size_t>> PlanRecognitionBatches(const std::vector<int>& widths,
                                                        const std::vector<int>& heights) {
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

std::vector<CropPiece> SplitLongCrop(int width, int height, const std::vector<bool>& inkColumns) {
  if (width <= 0 || height <= 0) return {};
  const int scaled = RecognitionWidth(width, height);
  if (scaled <= kRecognitionPiece) return {{0, width, 0, width}};
  const int count = (scaled + kRecognitionPiece - 1) / kRecognitionPiece;
  std::vector<int> cuts = {0};
  for (int k = 1; k < count; ++k) {
    const int even = static_cast<int>(static_cast<long long>(width) * k / count);
    int cut = even;
    // The widest ink-free run near the even cut, its middle.
    int bestLength = 0;
    const int reach = height / 2;
    for (int x = std::max(cuts.back() + 1, even - reach); x <= std::min(width - 1, even + reach);) {
      if (x < static_cast<int>(inkColumns.size()) && !inkColumns[x]) {
        int end = x;
        while (end < static_cast<int>(inkColumns.size()) && end < width && !inkColumns[end]) ++end;
        if (end - x > bestLength) {
          bestLength = end - x;
          cut = std::clamp((x + end) / 2, even - reach, even + reach);
        }
        x = end;
      } else {
        ++x;
      }
    }
    cuts.push_back(std::clamp(cut, cuts.back() + 1, width - 1));
  }
  cuts.push_back(width);
  const int context = static_cast<int>(std::lround(kRecognitionContext * height));
  std::vector<CropPiece> pieces;
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    CropPiece piece;
    piece.ownFrom = cuts[k];
    piece.ownTo = cuts[k + 1];
    piece.from = std::max(0, piece.ownFrom - context);
    piece.to = std::min(width, piece.ownTo + context);
    pieces.push_back(piece);
  }
  return pieces;
}
