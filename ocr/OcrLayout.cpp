// Reading order of the recognised boxes.
#include "ocr/OcrLayout.h"

#include <algorithm>
#include <cmath>

#include "ocr/OcrText.h"

namespace {

double CentreY(const TextBox& b) { return (b.top + b.bottom) / 2.0; }
int Height(const TextBox& b) { return b.bottom - b.top; }

// The horizontal distance between two boxes, 0 when they overlap in x.
int GapX(const TextBox& a, const TextBox& b) { return std::max({0, b.left - a.right, a.left - b.right}); }

}  // namespace

std::vector<std::vector<size_t>> GroupIntoLines(const std::vector<TextBox>& boxes) {
  std::vector<size_t> order(boxes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return CentreY(boxes[a]) < CentreY(boxes[b]); });

  std::vector<std::vector<size_t>> lines;
  for (size_t index : order) {
    const TextBox& box = boxes[index];
    std::vector<size_t>* home = nullptr;
    double homeDistance = 0;
    for (std::vector<size_t>& line : lines) {
      // The line's box nearest to this one horizontally stands for the line
      // here: on a tilted line, the centres drift from one end to the other.
      const TextBox* nearest = nullptr;
      for (size_t member : line) {
        if (!nearest || GapX(boxes[member], box) < GapX(*nearest, box)) nearest = &boxes[member];
      }
      const double distance = std::fabs(CentreY(*nearest) - CentreY(box));
      const double halfHeight = std::max(Height(*nearest), Height(box)) / 2.0;
      if (distance <= halfHeight && (!home || distance < homeDistance)) {
        home = &line;
        homeDistance = distance;
      }
    }
    if (home) {
      home->push_back(index);
    } else {
      lines.push_back({index});
    }
  }
  for (std::vector<size_t>& line : lines)
    std::stable_sort(line.begin(), line.end(), [&](size_t a, size_t b) { return boxes[a].left < boxes[b].left; });
  auto lineCentre = [&](const std::vector<size_t>& line) {
    double sum = 0;
    for (size_t member : line) sum += CentreY(boxes[member]);
    return sum / line.size();
  };
  std::stable_sort(lines.begin(), lines.end(), [&](const std::vector<size_t>& a, const std::vector<size_t>& b) {
    return lineCentre(a) < lineCentre(b);
  });
  return lines;
}

std::wstring JoinLines(const std::vector<TextBox>& boxes, const std::vector<std::wstring>& texts) {
  std::wstring out;
  for (const std::vector<size_t>& line : GroupIntoLines(boxes)) {
    std::wstring joined;
    for (size_t index : line) {
      if (index >= texts.size() || texts[index].empty()) continue;
      if (!joined.empty()) joined += L' ';
      joined += texts[index];
    }
    if (joined.empty()) continue;
    if (!out.empty()) out += L"\r\n";
    out += MapLookAlikes(joined);
  }
  return out;
}
