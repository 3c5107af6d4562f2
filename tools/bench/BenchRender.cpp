// See BenchRender.h.
#include "tools/bench/BenchRender.h"

#include "overlay/CaptureOptions.h"
#include "overlay/SelectionModel.h"
#include "overlay/SelectionRender.h"
#include "platform/Raii.h"

// Draws the whole overlay in one pass on each call: a new screen-sized bitmap, the frame composed
// over the screen DC, then one copy to the window. Returns without drawing when either the overlay
// window or the screen DC is missing.
void RenderSelectionFull() {
  const OverlayResources& res = overlayResources;
  if (!res.overlayWindow || !res.screenDc) return;
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  raii::WindowDc screen(nullptr);
  raii::MemDc memory(CreateCompatibleDC(screen.Get()));
  raii::Bitmap picture(CreateCompatibleBitmap(screen.Get(), width, height));
  raii::SelectGuard selectPicture(memory.Get(), picture.Get());
  POINT pointer{};
  GetCursorPos(&pointer);
  // The coordinate box is drawn only while a press is under way and the pointer is over the
  // overlay window itself, not over the panel or any other window.
  const bool withBox = overlayState.pressing && WindowFromPoint(pointer) == res.overlayWindow;
  ComposeOverlayFrame(memory.Get(), res.screenDc, width, height, overlayState.selection, withBox, pointer.x,
                      pointer.y);
  raii::WindowDc target(res.overlayWindow);
  BitBlt(target.Get(), 0, 0, width, height, memory.Get(), 0, 0, SRCCOPY);
  // The window no longer shows RenderSelection's kept picture.
  MarkOverlayPictureStale();
}

// The empty suffix leaves this row named plain "move-drawing"; the full drawing's row becomes
// "move-drawing-full".
const Drawing kProgramDrawing{"", RenderSelection};
const Drawing kFullDrawing{"-full", RenderSelectionFull};
