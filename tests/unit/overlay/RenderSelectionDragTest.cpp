// RenderSelection keeps the overlay's picture in a back buffer and redraws
// only what changed; here one drag runs through the real handlers on a real
// overlay window, and after every step the window must show exactly what
// the whole picture composed afresh (ComposeOverlayFrame) shows. The frozen
// screen is a pattern in which every pixel differs from its neighbours, so a
// spot left over from an earlier drawing shows.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "OverlayTestSupport.h"
#include "overlay/CaptureOptions.h"
#include "overlay/OverlayInput.h"
#include "overlay/OverlayLifecycle.h"
#include "overlay/SelectionModel.h"
#include "overlay/SelectionRender.h"
#include "platform/Form.h"
#include "platform/Raii.h"
#include "testkit/CaptureDefaults.h"
#include "testkit/OverlayDragSteps.h"

namespace {

// Handles what is pending, a paint of the overlay included.
void Settle(HWND overlay) {
  PumpUntil([&] { return !GetUpdateRect(overlay, nullptr, FALSE); }, 2000);
  form::ProcessPendingMessages();
}

// Puts the pointer at (x, y) and waits until the system reads it there.
// Wine: a warp goes to the X server and comes back as pointer motion, which
// may land after a later warp and move the pointer back for a moment; the
// drawing and the check both read the pointer, so they must agree on it.
void PlacePointer(int x, int y) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
  int steady = 0;
  while (steady < 3 && std::chrono::steady_clock::now() < end) {
    form::ProcessPendingMessages();
    POINT now{};
    GetCursorPos(&now);
    if (now.x == x && now.y == y) {
      ++steady;
    } else {
      steady = 0;
      SetCursorPos(x, y);
    }
    Sleep(5);
  }
}

class KeptPicture : public ::testing::Test {
 protected:
  HWND overlay = nullptr;

  void SetUp() override {
    SetCursorPos(640, 400);
    UseDefaultCaptureOptions();
    captureOptions.infoFrameColour = RGB(0, 255, 255);
    captureOptions.infoTextColour = RGB(255, 255, 0);
    overlay = form::LoadForm(CaptureOverlayForm());
    ASSERT_NE(overlay, nullptr);
    // The frozen screen changes behind the overlay's back: a paint request
    // puts it on the window.
    PaintPatternInto(overlayResources.screenDc, ScreenWidth(), ScreenHeight());
    InvalidateRect(overlay, nullptr, FALSE);
    Settle(overlay);
  }
  void TearDown() override {
    if (IsWindow(overlay)) DestroyWindow(overlay);
    form::ProcessPendingMessages();
    SetCursorPos(640, 400);
  }

  std::vector<DWORD> WindowPixels() {
    Canvas canvas(ScreenWidth(), ScreenHeight(), RGB(0, 0, 0));
    raii::WindowDc dc(overlay);
    BitBlt(canvas.dc(), 0, 0, ScreenWidth(), ScreenHeight(), dc.Get(), 0, 0, SRCCOPY);
    return canvas.Pixels();
  }
  // The whole picture composed afresh for the state and pointer now; only
  // the frozen screen after a cancel, which shows no selection.
  std::vector<DWORD> ComposedPixels(bool frozenOnly, POINT pointer) {
    Canvas canvas(ScreenWidth(), ScreenHeight(), RGB(0, 0, 0));
    if (frozenOnly) {
      BitBlt(canvas.dc(), 0, 0, ScreenWidth(), ScreenHeight(), overlayResources.screenDc, 0, 0, SRCCOPY);
    } else {
      ComposeOverlayFrame(canvas.dc(), overlayResources.screenDc, ScreenWidth(), ScreenHeight(),
                          overlayState.selection, overlayState.pressing != 0, pointer.x, pointer.y);
    }
    return canvas.Pixels();
  }
  // Pixels that differ, leaving out the info panel (a child window over the
  // overlay, drawn by PaintInfoPanel).
  long Differing(const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
    RECT panel{};
    GetWindowRect(overlayResources.panelWindow, &panel);
    long n = 0;
    const int w = ScreenWidth();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      const POINT p{static_cast<LONG>(i % w), static_cast<LONG>(i / w)};
      if (a[i] != b[i] && !PtInRect(&panel, p)) ++n;
    }
    return n + static_cast<long>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
  }
};

TEST_F(KeptPicture, EveryStepOfADragShowsWhatTheWholeCompositionShows) {
  const int sw = ScreenWidth();
  const int sh = ScreenHeight();
  for (const DragStep& step : kOverlayDragSteps) {
    SCOPED_TRACE(step.what);
    const int x = DragStepX(step, sw);
    const int y = DragStepY(step, sh);
    PlacePointer(x, y);
    if (!CallDragStepHandler(step, x, y)) {
      // A paint request. Something else draws on the window first; the
      // paint must undo it.
      {
        raii::WindowDc dc(overlay);
        raii::Brush junk(CreateSolidBrush(RGB(1, 2, 3)));
        const RECT r{sw / 2 - 50, sh / 2 - 50, sw / 2 + 50, sh / 2 + 50};
        FillRect(dc.Get(), &r, junk.Get());
      }
      ASSERT_GT(Differing(WindowPixels(), ComposedPixels(false, POINT{x, y})), 0) << "the scribble shows";
      InvalidateRect(overlay, nullptr, FALSE);
    }
    Settle(overlay);
    // A press draws nothing until the pointer moves.
    if (step.action == DragAction::Press) continue;
    POINT pointer{};
    GetCursorPos(&pointer);
    EXPECT_EQ(Differing(WindowPixels(), ComposedPixels(step.action == DragAction::RightClick, pointer)), 0);
  }
  EXPECT_EQ(overlayState.selected, 1);
}

TEST_F(KeptPicture, BackBuffersComeAndGoWithTheOverlay) {
  DestroyWindow(overlay);
  form::ProcessPendingMessages();
  const long before = LiveGdiObjects();
  ASSERT_GT(before, 0);
  overlay = form::LoadForm(CaptureOverlayForm());
  ASSERT_NE(overlay, nullptr);
  EXPECT_GT(LiveGdiObjects(), before);
  // Nothing outside an overlay run to draw on or read from.
  DestroyWindow(overlay);
  form::ProcessPendingMessages();
  EXPECT_EQ(LiveGdiObjects(), before);
  EXPECT_EQ(OverlayPictureColour(5, 5), CLR_INVALID);
  RenderSelection();
  EXPECT_EQ(LiveGdiObjects(), before);
}

}  // namespace
