#pragma once
// Helpers shared by the overlay's tests: the screen's size, a frozen-screen
// pattern that tells each pixel's position, message pumps, a memory canvas
// whose pixels can be read back, and (from the shared support) the count of
// the process's live GDI objects.
#include <windows.h>

#include <chrono>
#include <functional>
#include <vector>

#include "platform/DibInfo.h"
#include "platform/Form.h"
#include "testkit/GdiObjects.h"

inline int ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
inline int ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

// Paints width x height pixels at (0, 0) of the DC; pixel(x, y) gives each
// as 0x00RRGGBB.
template <typename PixelFn>
void PaintPixelsInto(HDC dc, int width, int height, PixelFn pixel) {
  std::vector<DWORD> rows(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) rows[static_cast<size_t>(y) * width + x] = pixel(x, y);
  BITMAPINFO info = TopDown32BitInfo(width, height);
  SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, rows.data(), &info, DIB_RGB_COLORS);
}

// Red and green are the low bytes of x and y, blue holds their high nibbles:
// every pixel of a screen up to 4096 pixels wide and high differs from every
// other, so a pixel copied from the wrong place shows.
inline COLORREF PatternAt(int x, int y) { return RGB(x & 0xFF, y & 0xFF, ((x >> 8) << 4 | (y >> 8)) & 0xFF); }

inline void PaintPatternInto(HDC dc, int width, int height) {
  PaintPixelsInto(dc, width, height, [](int x, int y) {
    const COLORREF c = PatternAt(x, y);
    return static_cast<DWORD>(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
  });
}

// Handles pending messages until done() holds or the limit has passed;
// whether done() held.
inline bool PumpUntil(const std::function<bool()>& done, int limitMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    form::ProcessPendingMessages();
    Sleep(5);
  }
  return true;
}

// Handles pending messages for that long.
inline void PumpFor(int milliseconds) { PumpUntil([] { return false; }, milliseconds); }

// A top-down 32-bit DIB section selected into a memory DC, filled with one
// colour.
class Canvas {
 public:
  Canvas(int width, int height, COLORREF fill) : width_(width), height_(height) {
    BITMAPINFO info = TopDown32BitInfo(width, height);
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
    const RECT all{0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  COLORREF Pixel(int x, int y) const {
    GdiFlush();
    const DWORD v = bits_[y * width_ + x];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  // Pixels of that colour in the rectangle, both edges included.
  int CountColour(int left, int top, int right, int bottom, COLORREF colour) const {
    int n = 0;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x)
        if (x >= 0 && y >= 0 && x < width_ && y < height_ && Pixel(x, y) == colour) ++n;
    return n;
  }
  // Pixels of the rectangle (both edges included) that satisfy the test.
  template <typename Test>
  int Count(int left, int top, int right, int bottom, Test test) const {
    int n = 0;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x)
        if (x >= 0 && y >= 0 && x < width_ && y < height_ && test(Pixel(x, y))) ++n;
    return n;
  }
  std::vector<DWORD> Pixels() const {
    GdiFlush();
    return std::vector<DWORD>(bits_, bits_ + width_ * height_);
  }

 private:
  int width_;
  int height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  DWORD* bits_ = nullptr;
};
