// Profiles: where the time of one pointer move and of the capture command
// goes, each step timed on its own and printed as "profile:<step>" and
// "command-step:<step>". The pointer-move profile runs on the open overlay
// with a selection being drawn out.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/CaptureCommand.h"
#include "app/MainWindow.h"
#include "image/BmpEncoder.h"
#include "image/ImageProbe.h"
#include "overlay/CaptureOptions.h"
#include "overlay/InfoPanel.h"
#include "overlay/SelectionModel.h"
#include "overlay/SelectionRender.h"
#include "platform/DibInfo.h"
#include "platform/Form.h"
#include "platform/Raii.h"
#include "platform/Text.h"
#include "tools/bench/BenchDrive.h"
#include "tools/bench/BenchModes.h"
#include "tools/bench/BenchStats.h"
#include "testkit/OverlayDragSteps.h"

namespace {

// Reading the pointer, the window under it and pixels, and getting DCs:
// each a round trip to wineserver or the X server, or none.
void ProfilePointerAndDcs(const ProfileRows& row, const OverlayResources& res) {
  row("getpixel-screen", [](int) {
    raii::WindowDc screen(nullptr);
    POINT p;
    GetCursorPos(&p);
    GetPixel(screen.Get(), p.x, p.y);
  });
  row("getdc-screen", [](int) { raii::WindowDc screen(nullptr); });
  row("getdc-overlay", [&](int) { raii::WindowDc dc(res.overlayWindow); });
  row("getdc-panel", [&](int) { raii::WindowDc dc(res.panelWindow); });
  row("getcursorpos", [](int) {
    POINT p;
    GetCursorPos(&p);
  });
  {
    raii::WindowDc dc(res.overlayWindow);
    row("getpixel-overlaydc", [&](int i) { GetPixel(dc.Get(), 400 + i % 9, 300); });
  }
  row("windowfrompoint", [](int) { WindowFromPoint(POINT{500, 400}); });
  row("cursor+windowfrompoint", [](int) {
    POINT p;
    GetCursorPos(&p);
    WindowFromPoint(p);
  });
  // What the colour under the pointer asks of the two windows.
  row("panel-visible+window-rects", [&](int) {
    RECT r{};
    IsWindowVisible(res.panelWindow);
    GetWindowRect(res.panelWindow, &r);
    GetWindowRect(res.overlayWindow, &r);
  });
}

// The smaller calls of one drawing, each many times per move: the font
// selected for the coordinate box's extents and texts, the extents
// themselves, the frame's brush, and the clip region of the copy.
void ProfileDrawingCalls(const ProfileRows& row, const OverlayResources& res) {
  raii::MemDc m(CreateCompatibleDC(res.screenDc));
  raii::Bitmap b(CreateCompatibleBitmap(res.screenDc, 200, 200));
  raii::SelectGuard select(m.Get(), b.Get());
  row("select-font", [&](int) { raii::SelectGuard selectFont(m.Get(), res.infoFont); });
  {
    raii::SelectGuard selectFont(m.Get(), res.infoFont);
    row("text-extent", [&](int) {
      SIZE extent{};
      GetTextExtentPoint32W(m.Get(), L"(1234,567)", 10, &extent);
    });
  }
  row("solid-brush", [](int i) { raii::Brush brush(CreateSolidBrush(RGB(i % 256, 0, 0))); });
  row("clip-region-of-24", [&](int i) {
    raii::Owned<HRGN, raii::GdiTraits<HRGN>> region(CreateRectRgn(0, 0, 10, 10));
    for (int k = 1; k < 24; ++k) {
      raii::Owned<HRGN, raii::GdiTraits<HRGN>> piece(CreateRectRgn(k * 7, i % 5, k * 7 + 5, 150));
      CombineRgn(region.Get(), region.Get(), piece.Get(), RGN_OR);
    }
    SelectClipRgn(m.Get(), region.Get());
    SelectClipRgn(m.Get(), nullptr);
  });
}

// One drag of the overlay through its input handlers, the steps the overlay
// unit test walks, drawn again and again on the open overlay: each step
// timed with the flush that sends its picture on, the pointer put in place
// beforehand (untimed). Rows "profile:drag-NN <what the step is>".
void ProfileDragSteps(const ScreenSize& s, HWND overlay) {
  constexpr int kDrags = 12;
  constexpr size_t kSteps = sizeof kOverlayDragSteps / sizeof kOverlayDragSteps[0];
  std::vector<std::vector<double>> samples(kSteps);
  for (int drag = 0; drag < kDrags; ++drag) {
    ResetOverlayState();
    InvalidateRect(overlay, nullptr, FALSE);
    UpdateWindow(overlay);
    for (size_t k = 0; k < kSteps; ++k) {
      const DragStep& step = kOverlayDragSteps[k];
      const int x = DragStepX(step, s.w);
      const int y = DragStepY(step, s.h);
      SetCursorPos(x, y);
      DrainMessages();
      const double t0 = NowMs();
      if (!CallDragStepHandler(step, x, y)) {
        InvalidateRect(overlay, nullptr, FALSE);
        UpdateWindow(overlay);
      }
      FlushWindowSurfaces();
      const double took = NowMs() - t0;
      // The first drag warms up.
      if (drag > 0) samples[k].push_back(took);
    }
  }
  for (size_t k = 0; k < kSteps; ++k) {
    char name[128];
    std::snprintf(name, sizeof name, "profile:drag-%02u %s", static_cast<unsigned>(k), kOverlayDragSteps[k].what);
    EmitFigures(name, s.w, s.h, Summarise(samples[k]));
  }
}

// Memory DCs and small bitmaps made, selected and drawn into per drawing,
// against a kept bitmap.
void ProfileSmallBitmaps(const ProfileRows& row, const OverlayResources& res) {
  row("memdc-from-frozen+small-bitmap", [&](int) {
    raii::MemDc m(CreateCompatibleDC(res.screenDc));
    raii::Bitmap b(CreateCompatibleBitmap(res.screenDc, 172, 146));
    raii::SelectGuard sel(m.Get(), b.Get());
  });
  row("memdc-only", [&](int) { raii::MemDc m(CreateCompatibleDC(res.screenDc)); });
  row("small-bitmap-only", [&](int) { raii::Bitmap b(CreateCompatibleBitmap(res.screenDc, 172, 146)); });
  {
    raii::MemDc m(CreateCompatibleDC(res.screenDc));
    row("small-bitmap-select", [&](int) {
      raii::Bitmap b(CreateCompatibleBitmap(res.screenDc, 172, 146));
      raii::SelectGuard sel(m.Get(), b.Get());
    });
    row("small-bitmap-select-draw", [&](int) {
      raii::Bitmap b(CreateCompatibleBitmap(res.screenDc, 172, 146));
      raii::SelectGuard sel(m.Get(), b.Get());
      BitBlt(m.Get(), 0, 0, 172, 146, res.panelDc, 0, 0, SRCCOPY);
    });
  }
  {
    raii::MemDc m(CreateCompatibleDC(res.screenDc));
    row("dibsection-select-draw", [&](int) {
      BITMAPINFO info = TopDown32BitInfo(172, 146);
      void* bits = nullptr;
      raii::Bitmap b(CreateDIBSection(m.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
      raii::SelectGuard sel(m.Get(), b.Get());
      BitBlt(m.Get(), 0, 0, 172, 146, res.panelDc, 0, 0, SRCCOPY);
    });
    raii::Bitmap kept(CreateCompatibleBitmap(res.screenDc, 172, 146));
    row("kept-bitmap-select-draw", [&](int) {
      raii::SelectGuard sel(m.Get(), kept.Get());
      BitBlt(m.Get(), 0, 0, 172, 146, res.panelDc, 0, 0, SRCCOPY);
    });
  }
}

// Screen-sized bitmaps: made per drawing, and the copy of the screen the
// overlay's opening starts with.
void ProfileScreenSizedBitmaps(const ProfileRows& row, const OverlayResources& res, const ScreenSize& s) {
  row("alloc-full-bitmap", [&](int) {
    raii::WindowDc screen(nullptr);
    raii::MemDc memory(CreateCompatibleDC(screen.Get()));
    raii::Bitmap picture(CreateCompatibleBitmap(screen.Get(), s.w, s.h));
    raii::SelectGuard select(memory.Get(), picture.Get());
  });
  // What the overlay's opening costs first: the copy of the screen.
  row("screen-copy-fresh-bitmap", [&](int) {
    raii::WindowDc screen(nullptr);
    raii::MemDc memory(CreateCompatibleDC(screen.Get()));
    raii::Bitmap picture(CreateCompatibleBitmap(screen.Get(), s.w, s.h));
    raii::SelectGuard select(memory.Get(), picture.Get());
    BitBlt(memory.Get(), 0, 0, s.w, s.h, screen.Get(), 0, 0, SRCCOPY | CAPTUREBLT);
  });
  {
    raii::WindowDc screen(nullptr);
    raii::MemDc memory(CreateCompatibleDC(screen.Get()));
    raii::Bitmap picture(CreateCompatibleBitmap(screen.Get(), s.w, s.h));
    raii::SelectGuard select(memory.Get(), picture.Get());
    row("screen-copy-kept-bitmap", [&](int) {
      BitBlt(memory.Get(), 0, 0, s.w, s.h, screen.Get(), 0, 0, SRCCOPY | CAPTUREBLT);
    });
  }
  row("alloc+copy-frozen", [&](int) {
    raii::WindowDc screen(nullptr);
    raii::MemDc memory(CreateCompatibleDC(screen.Get()));
    raii::Bitmap picture(CreateCompatibleBitmap(screen.Get(), s.w, s.h));
    raii::SelectGuard select(memory.Get(), picture.Get());
    BitBlt(memory.Get(), 0, 0, s.w, s.h, res.screenDc, 0, 0, SRCCOPY);
  });
}

// Copies to the overlay window and the flush that sends them on.
void ProfileWindowCopies(const ProfileRows& row, const OverlayResources& res, const ScreenSize& s) {
  row("blit-full-to-window", [&](int) {
    raii::WindowDc target(res.overlayWindow);
    BitBlt(target.Get(), 0, 0, s.w, s.h, res.screenDc, 0, 0, SRCCOPY);
  });
  row("blit-full-to-window+flush", [&](int) {
    {
      raii::WindowDc target(res.overlayWindow);
      BitBlt(target.Get(), 0, 0, s.w, s.h, res.screenDc, 0, 0, SRCCOPY);
    }
    FlushWindowSurfaces();
  });
  row("blit-64x64-to-window+flush", [&](int i) {
    {
      raii::WindowDc target(res.overlayWindow);
      BitBlt(target.Get(), 300 + i % 7, 300, 64, 64, res.screenDc, 300, 300, SRCCOPY);
    }
    FlushWindowSurfaces();
  });
  row("flush-only", [](int) { FlushWindowSurfaces(); });
}

// The drawing's own pieces: the frame, the coordinate box and the panel.
void ProfileComposition(const ProfileRows& row, const OverlayResources& res, const ScreenSize& s) {
  row("frame+handles", [&](int) { ComposeSelectionFrame(res.screenDc, overlayState.selection, RGB(1, 2, 3)); });
  {
    raii::WindowDc screen(nullptr);
    raii::MemDc memory(CreateCompatibleDC(screen.Get()));
    raii::Bitmap picture(CreateCompatibleBitmap(screen.Get(), 200, 200));
    raii::SelectGuard select(memory.Get(), picture.Get());
    row("coordinate-box", [&](int i) {
      ComposeCoordinateBox(memory.Get(), overlayState.selection, 100 + i % 5, 100, s.w, 0, 0, res.infoFont);
    });
    row("panel-compose", [&](int i) {
      ComposeInfoPanel(memory.Get(), res.panelDc, 172, 146, RGB(i % 256, 3, 4), overlayState, res.infoFont);
    });
    row("panel-colour-line-only", [&](int i) {
      BitBlt(memory.Get(), 0, 0, 172, 146, res.panelDc, 0, 0, SRCCOPY);
      SetBkMode(memory.Get(), TRANSPARENT);
      raii::SelectGuard selectFont(memory.Get(), res.infoFont);
      RECT r{5, 30, 167, 42};
      const std::wstring wide = WideFromCodePage936(ColourLine(RGB(i % 256, 3, 4)));
      DrawTextW(memory.Get(), wide.c_str(), -1, &r, DT_WORDBREAK | DT_EDITCONTROL);
    });
    row("panel-alloc", [&](int) {
      raii::WindowDc screen2(nullptr);
      raii::MemDc m(CreateCompatibleDC(screen2.Get()));
      raii::Bitmap b(CreateCompatibleBitmap(screen2.Get(), 172, 146));
      raii::SelectGuard sel(m.Get(), b.Get());
    });
    row("panel-blit", [&](int) {
      raii::WindowDc target(res.panelWindow);
      BitBlt(target.Get(), 0, 0, 172, 146, memory.Get(), 0, 0, SRCCOPY);
    });
    row("panel-blit+flush", [&](int) {
      {
        raii::WindowDc target(res.panelWindow);
        BitBlt(target.Get(), 0, 0, 172, 146, memory.Get(), 0, 0, SRCCOPY);
      }
      FlushWindowSurfaces();
    });
    {
      raii::WindowDc kept(res.panelWindow);
      row("panel-blit-kept-dc", [&](int) { BitBlt(kept.Get(), 0, 0, 172, 146, memory.Get(), 0, 0, SRCCOPY); });
    }
  }
}

// The clipboard calls of a confirm, each timed once per try (standard
// error).
void ProfileClipboardCalls(const OverlayResources& res) {
  for (int i = 0; i < 3; ++i) {
    raii::Bitmap b(CreateCompatibleBitmap(res.screenDc, 400, 300));
    const double t0 = NowMs();
    const BOOL opened = OpenClipboard(res.overlayWindow);
    const double t1 = NowMs();
    EmptyClipboard();
    const double t2 = NowMs();
    if (SetClipboardData(CF_BITMAP, b.Get())) b.Release();
    const double t3 = NowMs();
    CloseClipboard();
    const double t4 = NowMs();
    std::fprintf(stderr, "clipboard opened=%d open %.2f empty %.2f set %.2f close %.2f ms\n", opened, t1 - t0,
                 t2 - t1, t3 - t2, t4 - t3);
  }
}

// Showing and hiding the main window, and the messages that follow
// (standard error).
void ProfileMainWindowShow() {
  for (int i = 0; i < 2; ++i) {
    const double t0 = NowMs();
    ShowMainWindow();
    const double t1 = NowMs();
    DrainMessages();
    const double t2 = NowMs();
    HideMainWindow();
    const double t3 = NowMs();
    DrainMessages();
    std::fprintf(stderr, "show %.2f drain %.2f hide %.2f ms\n", t1 - t0, t2 - t1, t3 - t2);
  }
}

// The drawing procedures whole.
void ProfileDrawingProcedures(const ProfileRows& row) {
  row("PaintInfoPanel", [](int) { PaintInfoPanel(); });
  row("RenderSelection", [](int) { RenderSelection(); });
}

}  // namespace

// Where the time of one pointer move goes: the steps of the drawing, each
// timed on its own on the open overlay.
int ProfileMode() {
  const ScreenSize s = PrimaryScreen();
  const HWND overlay = OpenOverlayForBench();
  const OverlayResources& res = overlayResources;
  SetCursorPos(s.w / 2, s.h / 2);
  DrainMessages();
  AssignRect(overlayState.selection, s.w / 5, s.h / 5, s.w / 2, s.h / 2);
  overlayState.pressing = 1;
  const Repeat repeat{3, 30, 100, 2000};
  const ProfileRows row("profile", s.w, s.h, repeat);
  ProfilePointerAndDcs(row, res);
  ProfileSmallBitmaps(row, res);
  ProfileScreenSizedBitmaps(row, res, s);
  ProfileWindowCopies(row, res, s);
  ProfileComposition(row, res, s);
  ProfileClipboardCalls(res);
  ProfileMainWindowShow();
  ProfileDrawingCalls(row, res);
  ProfileDrawingProcedures(row);
  ProfileDragSteps(s, overlay);
  CloseOverlayForBench(overlay);
  return 0;
}

// Where the capture command's own time goes: its steps timed one by one on
// a clipboard bitmap of the command's region (the overlay's handing over of
// the region included).
int CommandProfileMode() {
  const ScreenSize s = PrimaryScreen();
  const int w = std::min(kCommandWidth, s.w);
  const int h = std::min(kCommandHeight, s.h);
  HandToClipboard(ScreenBitmap(w, h));
  const Repeat repeat{2, 10, 40, 3000};
  const ProfileRows row("command-step", s.w, s.h, repeat);
  row("hand-bitmap-to-clipboard", [&](int) { HandToClipboard(ScreenBitmap(w, h)); });
  ByteBuffer bytes = ReadClipboardImage();
  row("read-clipboard-image", [&](int) { bytes = ReadClipboardImage(); });
  // Fresh pages are what a screen-sized buffer costs first: the floor
  // copies between buffers that are already there.
  row("fresh-zeroed-block", [&](int) {
    ByteBuffer block;
    AllocateZeroBytes(block, bytes.size());
  });
  row("read-clipboard-image+set-picture", [&](int) { SetSubmittedPicture(ReadClipboardImage()); });
  row("write-file", [&](int) { form::WriteFileBytes(ImagePathIn(form::RunDirectory()), bytes); });
  row("probe-width", [&](int) { ProbeImageWidth(SubmittedPictureBytes()); });
  row("set-display-mode", [&](int i) { SetSubmittedDisplayMode(1 + i % 2); });
  row("show+hide-main-window", [&](int) {
    ShowMainWindow();
    HideMainWindow();
  });
  return 0;
}
