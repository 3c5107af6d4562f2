#pragma once
// The pixels of a bitmap handle as top-down 32-bit rows, read back with
// GetDIBits: how the UI probe and the overlay's tests look at the bitmap on
// the clipboard (and the probe at a cursor's bitmaps).
#include <windows.h>

#include <vector>

#include "platform/DibInfo.h"
#include "platform/Raii.h"

struct BitmapPixels {
  int width = 0;
  int height = 0;
  std::vector<DWORD> pixels;  // rows top-down, 0x00RRGGBB
};

// True and the pixels read when the handle is a bitmap whose every row
// GetDIBits gives; false otherwise.
inline bool ReadBitmapPixels(HBITMAP bitmap, BitmapPixels* out) {
  *out = BitmapPixels();
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return false;
  // Room for a colour table after the header: Wine writes colour masks there
  // even for 32-bit requests.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } request{};
  request.header = TopDown32BitInfo(info.bmWidth, info.bmHeight).bmiHeader;
  BitmapPixels read;
  read.width = info.bmWidth;
  read.height = info.bmHeight;
  read.pixels.resize(static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight));
  raii::MemDc dc(CreateCompatibleDC(nullptr));
  const int lines = GetDIBits(dc.Get(), bitmap, 0, static_cast<UINT>(info.bmHeight), read.pixels.data(),
                              reinterpret_cast<BITMAPINFO*>(&request), DIB_RGB_COLORS);
  if (lines != info.bmHeight) return false;
  *out = std::move(read);
  return true;
}
