// The check of the kept drawing: one drag drawn twice on the real overlay,
// once composed whole per step (RenderSelectionFull) and once by
// RenderSelection, with the overlay window's pixels compared after every
// step. A mismatch saves both pictures of the first differing step as
// check-full.bmp and check-program.bmp; a clean run saves those of the last.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/BmpEncoder.h"
#include "overlay/InfoPanel.h"
#include "overlay/SelectionModel.h"
#include "overlay/SelectionRender.h"
#include "platform/DibInfo.h"
#include "platform/Form.h"
#include "platform/Raii.h"
#include "tools/bench/BenchDrive.h"
#include "tools/bench/BenchModes.h"
#include "tools/bench/BenchRender.h"
#include "tools/bench/BenchStats.h"

namespace {

// The overlay window's pixels as they are now (its surface, panel included).
std::vector<DWORD> WindowPixels(HWND window, int w, int h) {
  BITMAPINFO info = TopDown32BitInfo(w, h);
  void* bits = nullptr;
  raii::WindowDc source(window);
  raii::MemDc memory(CreateCompatibleDC(source.Get()));
  raii::Bitmap dib(CreateDIBSection(memory.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  {
    raii::SelectGuard select(memory.Get(), dib.Get());
    BitBlt(memory.Get(), 0, 0, w, h, source.Get(), 0, 0, SRCCOPY);
    GdiFlush();
  }
  if (!bits) return {};
  const DWORD* p = static_cast<const DWORD*>(bits);
  std::vector<DWORD> pixels(p, p + static_cast<size_t>(w) * h);
  for (DWORD& v : pixels) v &= 0xFFFFFF;
  return pixels;
}

void SavePixels(const std::vector<DWORD>& pixels, int w, int h, const wchar_t* name) {
  raii::WindowDc screen(nullptr);
  raii::Bitmap bitmap(CreateCompatibleBitmap(screen.Get(), w, h));
  BITMAPINFO info = TopDown32BitInfo(w, h);
  SetDIBits(screen.Get(), bitmap.Get(), 0, h, pixels.data(), &info, DIB_RGB_COLORS);
  form::WriteFileBytes(name, BitmapToBmpBytes(bitmap.Get()));
}

}  // namespace

// One drag, as a person would do it: press, draw out a selection with the
// coordinate box, release, then move over the finished selection; a paint
// request in the middle. Every step is drawn with the whole picture
// composed (RenderSelectionFull) in one pass and by RenderSelection in the
// other, both with PaintInfoPanel, and the window's pixels are compared after
// each step.
int CheckMode() {
  const ScreenSize s = PrimaryScreen();
  struct Step {
    int x, y;
    bool pressing;
  };
  std::vector<Step> steps;
  const int x0 = s.w / 6, y0 = s.h / 6;
  for (int i = 0; i <= 24; ++i) steps.push_back({x0 + (s.w / 2) * i / 24 + (i % 3), y0 + (s.h / 2) * i / 24 - (i % 2) * 3, true});
  // Back over the start, a reversed rectangle, then close to the edges
  // where the box flips sides.
  steps.push_back({x0 - 40, y0 - 30, true});
  steps.push_back({s.w - 65, 70, true});
  steps.push_back({s.w - 75, 90, true});
  steps.push_back({s.w - 2, s.h - 2, true});
  steps.push_back({x0 + 300, y0 + 200, true});
  // Released: a finished selection, pointer over it.
  for (int i = 0; i < 6; ++i) steps.push_back({x0 + 10 * i, y0 + 100, false});

  std::vector<std::vector<DWORD>> program;
  int mismatches = 0;
  long firstBad = -1;
  for (int pass = 0; pass < 2; ++pass) {
    const Drawing& drawing = pass == 0 ? kFullDrawing : kProgramDrawing;
    const HWND overlay = OpenOverlayForBench();
    MarkOverlayPictureStale();
    ResetOverlayState();
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& st = steps[i];
      SetCursorPos(st.x, st.y);
      DrainMessages();
      overlayState.pressing = st.pressing ? 1 : 0;
      overlayState.selected = st.pressing ? 0 : 1;
      if (st.pressing) AssignRect(overlayState.selection, x0, y0, st.x, st.y);
      if (i == steps.size() / 2) {
        // A paint request (the paint hook redraws everything).
        InvalidateRect(overlay, nullptr, FALSE);
        UpdateWindow(overlay);
      }
      if (st.pressing) drawing.render();
      else HitTestSelection(st.x, st.y);
      // Wine: the screen shows a drawing only once the surface is flushed;
      // flushed here, reading the screen and reading the overlay's surface
      // give the same pixel, as they do on a desktop that composes at once.
      FlushWindowSurfaces();
      Sleep(20);
      PaintInfoPanel();
      FlushWindowSurfaces();
      std::vector<DWORD> pixels = WindowPixels(overlay, s.w, s.h);
      if (pass == 0) {
        program.push_back(std::move(pixels));
      } else if (pixels != program[i]) {
        ++mismatches;
        if (firstBad < 0) firstBad = static_cast<long>(i);
        size_t differing = 0;
        for (size_t k = 0; k < pixels.size() && k < program[i].size(); ++k) differing += pixels[k] != program[i][k];
        std::fprintf(stderr, "step %zu: %zu pixels differ\n", i, differing);
        if (mismatches == 1) {
          SavePixels(program[i], s.w, s.h, L"check-full.bmp");
          SavePixels(pixels, s.w, s.h, L"check-program.bmp");
        }
      }
      if (pass == 1 && i + 1 == steps.size() && mismatches == 0) {
        SavePixels(program[i], s.w, s.h, L"check-full.bmp");
        SavePixels(pixels, s.w, s.h, L"check-program.bmp");
      }
    }
    CloseOverlayForBench(overlay);
  }
  EmitLine("{\"row\":\"check\",\"w\":" + std::to_string(s.w) + ",\"h\":" + std::to_string(s.h) +
           ",\"steps\":" + std::to_string(steps.size()) + ",\"mismatches\":" + std::to_string(mismatches) +
           ",\"first_bad\":" + std::to_string(firstBad) + "}");
  return mismatches == 0 ? 0 : 1;
}
