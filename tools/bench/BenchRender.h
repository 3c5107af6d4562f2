#pragma once
// The overlay's picture drawn the straightforward way, for comparison with
// RenderSelection (which keeps a back buffer and redraws only what changed):
// a screen-sized bitmap made per call, the whole picture composed with
// ComposeOverlayFrame and copied to the window with one BitBlt.
// `snaptext_bench check` compares the two pixel for pixel; the
// move-drawing-full row times it.
#include <windows.h>

void RenderSelectionFull();

// The overlay drawing one pointer move runs: the program's own, or the full
// composition above; the suffix names the row.
struct Drawing {
  const char* suffix;
  void (*render)();
};
extern const Drawing kProgramDrawing;
extern const Drawing kFullDrawing;
