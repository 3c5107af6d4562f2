#pragma once
// Hand-made pictures for the recogniser's tests: colour grids in the
// decoder's own layout (three bytes per pixel, blue, green, red).
#include <array>
#include <cstdint>

#include "ocr/OcrImage.h"

using Pixel = std::array<int, 3>;  // blue, green, red

inline ColourImage Filled(int width, int height, Pixel colour) {
  ColourImage image;
  image.width = width;
  image.height = height;
  for (int i = 0; i < width * height; ++i)
    for (int c = 0; c < 3; ++c) image.bgr.push_back(static_cast<std::uint8_t>(colour[c]));
  return image;
}

inline void Put(ColourImage& image, int x, int y, Pixel colour) {
  const size_t at = (static_cast<size_t>(y) * image.width + x) * 3;
  for (int c = 0; c < 3; ++c) image.bgr[at + c] = static_cast<std::uint8_t>(colour[c]);
}

// [left, right) x [top, bottom) in one colour.
inline void FillRect(ColourImage& image, int left, int top, int right, int bottom, Pixel colour) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) Put(image, x, y, colour);
}
