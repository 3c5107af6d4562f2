#pragma once
// A memory DC with a bitmap of its own selected for as long as the buffer
// lives: the overlay keeps the frozen screen, the panel's background and the
// composed pictures of both in these from OnOverlayCreated to
// OnOverlayDestroying.
#include <windows.h>

#include "platform/Raii.h"

struct BackBuffer {
  // Release selects the bitmap out before either is deleted, then deletes
  // the bitmap, then the DC.
  raii::Bitmap bitmap;
  raii::MemDc dc;
  HGDIOBJ oldBitmap = nullptr;
  int width = 0;
  int height = 0;

  BackBuffer() = default;
  ~BackBuffer() { Release(); }
  BackBuffer(const BackBuffer&) = delete;
  BackBuffer& operator=(const BackBuffer&) = delete;

  // A buffer of cx x cy compatible with `like`; an existing one is released.
  void Make(HDC like, int cx, int cy) {
    Release();
    dc.Reset(CreateCompatibleDC(like));
    bitmap.Reset(CreateCompatibleBitmap(like, cx, cy));
    if (!dc || !bitmap) {
      Release();
      return;
    }
    oldBitmap = SelectObject(dc.Get(), bitmap.Get());
    width = cx;
    height = cy;
  }
  // Takes a DC and a bitmap made elsewhere (either may be null) and selects
  // the bitmap into the DC; an existing buffer is released first.
  void Adopt(HDC memoryDc, HBITMAP picture, int cx, int cy) {
    Release();
    dc.Reset(memoryDc);
    bitmap.Reset(picture);
    if (dc && bitmap) oldBitmap = SelectObject(dc.Get(), bitmap.Get());
    width = cx;
    height = cy;
  }
  // Selects the DC's first bitmap back, leaving both to be deleted.
  void Deselect() {
    if (dc && oldBitmap) SelectObject(dc.Get(), oldBitmap);
    oldBitmap = nullptr;
  }
  void Release() {
    Deselect();
    bitmap.Reset();
    dc.Reset();
    width = height = 0;
  }
  HDC Get() const { return oldBitmap ? dc.Get() : nullptr; }
};
