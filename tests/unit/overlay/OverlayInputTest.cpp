// The overlay for real under Wine: loaded through the form runtime (without
// its modal loop, so the tests can call the handlers directly) or opened
// modally and driven by posted messages. The frozen screen is replaced by a
// pattern in which every pixel's colour tells its position, so a copied
// region can be checked pixel by pixel.
#include "overlay/OverlayInput.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "OverlayTestSupport.h"
#include "overlay/CaptureOptions.h"
#include "overlay/OverlayLifecycle.h"
#include "overlay/SelectionModel.h"
#include "platform/Clipboard.h"
#include "platform/Form.h"
#include "platform/Raii.h"
#include "testkit/BitmapPixels.h"
#include "testkit/CaptureDefaults.h"

namespace {

// Adds a flag for whether a clipboard bitmap was read at all. At turns a pixel word with red in
// bits 16 to 23 into a COLORREF, which keeps red in the low byte: 0x00112233 becomes RGB(0x11,
// 0x22, 0x33), so it compares directly with PatternAt and GetPixel.
struct ClipboardImage : BitmapPixels {
  bool present = false;
  COLORREF At(int x, int y) const {
    const DWORD v = pixels[static_cast<size_t>(y) * width + x];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
};

// present stays false when the clipboard cannot be opened or the CF_BITMAP data cannot be read, so
// callers check it before trusting the size.
ClipboardImage ReadClipboardBitmap() {
  ClipboardImage image;
  OpenedClipboard clipboard(nullptr, 1, 0);
  if (clipboard.IsOpen()) image.present = ReadBitmapPixels(static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)), &image);
  return image;
}

// A 1 x 1 bitmap on the clipboard, so a test sees whether a confirm
// replaced it.
void PutMarkerOnClipboard() {
  // ASSERT_TRUE here returns only from this helper. The bitmap is screen-compatible and 1 pixel
  // wide, while every region a test copies is wider, so a width of 1 afterwards shows that no
  // confirm reached the clipboard.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  raii::WindowDc screen(nullptr);
  SetClipboardData(CF_BITMAP, CreateCompatibleBitmap(screen.Get(), 1, 1));
  CloseClipboard();
}

// Expects the clipboard to hold exactly the pattern of `region` (screen
// coordinates, both edges included).
void ExpectClipboardHolds(int left, int top, int right, int bottom) {
  // Both edges are included, so a region from 10 to 110 must give a width of 101. Mismatches are
  // counted rather than reported one by one, so a wrong copy gives a single failure instead of
  // thousands.
  const ClipboardImage image = ReadClipboardBitmap();
  ASSERT_TRUE(image.present);
  ASSERT_EQ(image.width, right - left + 1);
  ASSERT_EQ(image.height, bottom - top + 1);
  int wrong = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.At(x, y) != PatternAt(left + x, top + y)) ++wrong;
  EXPECT_EQ(wrong, 0) << "pixels that differ from the frozen screen";
}

// Pointer over the overlay, away from the panel and from any selection the
// tests make.
constexpr int kRestX = 640;
// Far enough from the panel at the top left and from the selections the tests draw that hovering
// here selects no handle or panel.
constexpr int kRestY = 400;

// Loads the overlay form without its modal loop, so each test calls the OnOverlay handlers itself
// and reads overlayState directly.
class OverlayRun : public ::testing::Test {
 protected:
  HWND overlay = nullptr;

  void SetUp() override {
    // The pointer is placed before the form loads, so the overlay starts with it at rest and not
    // over the panel.
    SetCursorPos(kRestX, kRestY);
    UseDefaultCaptureOptions();
    overlay = form::LoadForm(CaptureOverlayForm());
    ASSERT_NE(overlay, nullptr);
    // The frozen screen is replaced after loading with the position-coded pattern, so every later
    // pixel check can name the expected colour.
    PaintPatternInto(overlayResources.screenDc, ScreenWidth(), ScreenHeight());
    // The frozen screen changed behind the overlay's back: a paint request
    // puts it on the window.
    InvalidateRect(overlay, nullptr, FALSE);
    // Pumping lets the paint request reach the window before the test reads pixels from it.
    PumpFor(20);
  }
  void TearDown() override {
    // Tests that close the overlay leave nothing to destroy; the pump then lets the destruction
    // messages run before the next test loads a new form.
    if (IsWindow(overlay)) DestroyWindow(overlay);
    PumpFor(10);
    SetCursorPos(kRestX, kRestY);
  }

  bool OverlayGone() {
    // Pumps until the window is destroyed or 2000 ms pass, then checks again, so a timeout gives
    // false.
    PumpUntil([&] { return !IsWindow(overlay); }, 2000);
    return !IsWindow(overlay);
  }
  bool OverlayStays() {
    // Pumps for 50 ms first, so a close that was already posted has time to happen before the
    // check.
    PumpFor(50);
    return IsWindow(overlay) != FALSE;
  }

  // Draws a selection with the mouse: press, a move on the way, release.
  void Draw(int x0, int y0, int x1, int y1) {
    // The middle move gives the handlers a real intermediate point, as a mouse would; the
    // selection ends at (x1, y1).
    OnOverlayLeftDown(x0, y0, 0);
    OnOverlayMouseMove((x0 + x1) / 2, (y0 + y1) / 2, 0);
    OnOverlayMouseMove(x1, y1, 0);
    OnOverlayLeftUp(x1, y1, 0);
  }
  // A press on the selection where the pointer has come to rest first.
  void PressAt(int x, int y) {
    // The move before the press lets the handler pick the hover zone (handle, edge strip or
    // inside) that the press then latches as dragMode.
    OnOverlayMouseMove(x, y, 0);
    OnOverlayLeftDown(x, y, 0);
  }
  const SelectionRect& Sel() const { return overlayState.selection; }
  // Reads what is actually painted on the window, not the model, so frames and boxes are checked
  // as drawn.
  COLORREF OnOverlayWindow(int x, int y) {
    raii::WindowDc dc(overlay);
    return GetPixel(dc.Get(), x, y);
  }
};

bool SameRect(const SelectionRect& a, const SelectionRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// The braced rectangle is wrapped in parentheses so its commas do not split the macro's arguments;
// EXPECT_PRED2 prints both rectangles on failure.
#define EXPECT_SELECTION(l, t, r, b) EXPECT_PRED2(SameRect, Sel(), (SelectionRect{l, t, r, b}))

TEST_F(OverlayRun, OpensIdleOverTheScreenWithThePanelSlidIn) {
  EXPECT_EQ(form::GetLeft(overlay), 0);
  EXPECT_EQ(form::GetTop(overlay), 0);
  EXPECT_EQ(form::GetWidth(overlay), ScreenWidth());
  EXPECT_EQ(form::GetHeight(overlay), ScreenHeight());
  EXPECT_TRUE(IsWindowVisible(overlay));
  EXPECT_EQ(form::GetTop(overlayResources.panelWindow), 10);
  EXPECT_EQ(form::GetLeft(overlayResources.panelWindow), 10);
  EXPECT_TRUE(IsWindowVisible(overlayResources.panelWindow));
  EXPECT_EQ(overlayState.selected, 0);
  // A fresh overlay holds the -5 corners, while a cleared selection holds -1 corners (see the
  // right-click and Delete tests).
  EXPECT_PRED2(SameRect, Sel(), (SelectionRect{-5, -5, -5, -5}));
  EXPECT_EQ(CurrentOverlayPointer(), OverlayCursor);
  EXPECT_EQ(form::GetMousePointer(overlay), OverlayCursorHandle());
  EXPECT_NE(OverlayCursorHandle(), nullptr);
  const LONG_PTR exStyle = GetWindowLongPtrW(overlay, GWL_EXSTYLE);
  EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
  EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(GetWindowLongPtrW(overlay, GWL_STYLE) & WS_CAPTION);
}

// Press and release at the same point leave nothing selected and nothing pressed.
TEST_F(OverlayRun, ClickWithoutMovingMakesNoSelection) {
  OnOverlayLeftDown(50, 60, 0);
  OnOverlayLeftUp(50, 60, 0);
  EXPECT_EQ(overlayState.selected, 0);
  EXPECT_EQ(overlayState.pressing, 0);
}

TEST_F(OverlayRun, DragThenDoubleClickInsideCopiesTheRegionAndCloses) {
  PutMarkerOnClipboard();
  OnOverlayLeftDown(10, 20, 0);
  EXPECT_EQ(overlayState.pressing, 1);
  // The press captures the mouse, so moves outside the window still reach the overlay until
  // release.
  EXPECT_EQ(GetCapture(), overlay);
  OnOverlayMouseMove(110, 70, 0);
  EXPECT_SELECTION(10, 20, 110, 70);
  OnOverlayLeftUp(110, 70, 0);
  EXPECT_EQ(overlayState.selected, 1);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_SELECTION(10, 20, 110, 70);

  // A double click only confirms when it falls inside the selection.
  OnOverlayDoubleClick(300, 300, 0);  // outside: nothing
  EXPECT_EQ(overlayState.confirmed, 0);
  ASSERT_TRUE(OverlayStays());

  OnOverlayDoubleClick(50, 50, 0);
  EXPECT_EQ(overlayState.confirmed, 1);
  EXPECT_EQ(overlayState.selected, 0);
  ExpectClipboardHolds(10, 20, 110, 70);
  EXPECT_TRUE(OverlayGone());
  // A confirm releases the frozen screen and the window, and clears their handles in
  // overlayResources.
  EXPECT_EQ(overlayResources.screenDc, nullptr);
  EXPECT_EQ(overlayResources.overlayWindow, nullptr);
}

TEST_F(OverlayRun, DragUpAndLeftIsNormalisedOnRelease) {
  OnOverlayLeftDown(300, 300, 0);
  OnOverlayMouseMove(100, 200, 0);
  // While the button is held the corners stay as dragged, left greater than right; they are only
  // ordered on release.
  EXPECT_SELECTION(300, 300, 100, 200);
  OnOverlayLeftUp(100, 200, 0);
  EXPECT_SELECTION(100, 200, 300, 300);
  EXPECT_EQ(overlayState.selected, 1);
}

TEST_F(OverlayRun, PressOnTheBottomRightHandleMovesTheCornerAtOnce) {
  Draw(100, 50, 200, 150);
  // The handle zone reaches inside the corner: a press at (198, 148) moves the corner to the press
  // point straight away.
  PressAt(198, 148);
  EXPECT_EQ(overlayState.adjusting, 1);
  EXPECT_EQ(overlayState.dragMode, DragBottomRight);
  EXPECT_SELECTION(100, 50, 198, 148);
  OnOverlayMouseMove(250, 180, 0);
  // The latched mode holds over other zones.
  OnOverlayMouseMove(100, 50, 0);
  EXPECT_SELECTION(100, 50, 100, 50);
  OnOverlayMouseMove(260, 190, 0);
  OnOverlayLeftUp(260, 190, 0);
  EXPECT_SELECTION(100, 50, 260, 190);
  EXPECT_EQ(overlayState.adjusting, 0);
}

TEST_F(OverlayRun, DragInsideMovesTheSelectionByThePointersDisplacement) {
  Draw(100, 50, 200, 150);
  // Pressing inside latches DragMove; the move from (150, 100) to (160, 90) shifts every edge by
  // (+10, -10).
  PressAt(150, 100);
  EXPECT_EQ(overlayState.dragMode, DragMove);
  OnOverlayMouseMove(160, 90, 0);
  EXPECT_SELECTION(110, 40, 210, 140);
  OnOverlayLeftUp(160, 90, 0);
  EXPECT_SELECTION(110, 40, 210, 140);
  EXPECT_EQ(overlayState.selected, 1);
}

TEST_F(OverlayRun, EdgeDraggedPastTheOppositeEdgeIsReversedUntilRelease) {
  Draw(100, 50, 200, 150);
  // x 100 is the left edge itself, which counts as the left strip.
  PressAt(100, 120);  // the left strip
  EXPECT_EQ(overlayState.dragMode, DragLeft);
  OnOverlayMouseMove(250, 120, 0);
  // The left edge moved to 250, past the right edge at 200; the release then swaps them into
  // 200..250.
  EXPECT_SELECTION(250, 50, 200, 150);
  OnOverlayLeftUp(250, 120, 0);
  EXPECT_SELECTION(200, 50, 250, 150);
}

TEST_F(OverlayRun, PressOutsideTheSelectionIsIgnored) {
  Draw(100, 50, 200, 150);
  // The press lies outside the selection: nothing is pressed or captured, and the later move and
  // release change nothing.
  PressAt(400, 300);
  EXPECT_EQ(overlayState.pressing, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  OnOverlayMouseMove(420, 320, 0);
  OnOverlayLeftUp(420, 320, 0);
  EXPECT_SELECTION(100, 50, 200, 150);
  EXPECT_EQ(overlayState.selected, 1);
}

TEST_F(OverlayRun, RightClickClearsTheSelectionThenASecondOneCloses) {
  Draw(100, 50, 200, 150);
  PressAt(150, 100);
  OnOverlayLeftUp(150, 100, 0);
  // After a move-drag ends inside the selection, the pointer shape shows that it can be moved.
  ASSERT_EQ(CurrentOverlayPointer(), PointerSizeAll);
  OnOverlayRightUp(150, 100, 0);
  EXPECT_EQ(overlayState.selected, 0);
  EXPECT_SELECTION(-1, -1, -1, -1);
  EXPECT_EQ(CurrentOverlayPointer(), OverlayCursor);
  // The frame is gone from the window: the frozen screen shows there
  // (right of the info panel).
  EXPECT_EQ(OnOverlayWindow(200, 120), PatternAt(200, 120));
  ASSERT_TRUE(OverlayStays());
  // The second right click has no selection to clear, so it closes without confirming.
  OnOverlayRightUp(150, 100, 0);
  EXPECT_TRUE(OverlayGone());
  EXPECT_EQ(overlayState.confirmed, 0);
}

TEST_F(OverlayRun, CancelWhileDrawingLeavesNoSelectionAfterTheRelease) {
  OnOverlayLeftDown(10, 10, 0);
  OnOverlayMouseMove(80, 90, 0);
  // A right click while drawing cancels at once: the press ends, capture is released and
  // cancelPending stays set until the button comes up.
  OnOverlayRightUp(80, 90, 0);
  EXPECT_EQ(overlayState.cancelPending, 1);
  EXPECT_EQ(overlayState.pressing, 0);
  EXPECT_SELECTION(-1, -1, -1, -1);
  EXPECT_EQ(GetCapture(), nullptr);
  OnOverlayMouseMove(90, 95, 0);
  // The release that finally comes consumes the pending cancel without making a selection, and the
  // overlay stays open.
  OnOverlayLeftUp(90, 95, 0);
  EXPECT_EQ(overlayState.selected, 0);
  EXPECT_EQ(overlayState.cancelPending, 0);
  EXPECT_TRUE(OverlayStays());
}

TEST_F(OverlayRun, EscWhileAdjustingCancelsAndTheReleaseLeavesNoSelection) {
  Draw(100, 50, 200, 150);
  PressAt(150, 100);
  OnOverlayMouseMove(170, 120, 0);
  // Esc during a move-drag behaves as the right click while drawing: the selection goes and the
  // release is absorbed.
  OnOverlayKeyDown(VK_ESCAPE, 0);
  EXPECT_EQ(overlayState.cancelPending, 1);
  EXPECT_EQ(overlayState.selected, 0);
  OnOverlayLeftUp(170, 120, 0);
  EXPECT_EQ(overlayState.selected, 0);
  EXPECT_TRUE(OverlayStays());
}

TEST_F(OverlayRun, EscWithAModifierDoesNothing) {
  Draw(100, 50, 200, 150);
  OnOverlayKeyDown(VK_ESCAPE, form::kModShift);
  OnOverlayKeyDown(VK_ESCAPE, form::kModCtrl);
  EXPECT_EQ(overlayState.selected, 1);
  EXPECT_SELECTION(100, 50, 200, 150);
  // The right click clears the selection, so the Alt+Esc that follows has none and would close if
  // modifiers were not ignored.
  OnOverlayRightUp(0, 0, 0);
  OnOverlayKeyDown(VK_ESCAPE, form::kModAlt);
  EXPECT_TRUE(OverlayStays());
}

TEST_F(OverlayRun, EscClearsASelectionAndClosesWithoutOne) {
  Draw(100, 50, 200, 150);
  OnOverlayKeyDown(VK_ESCAPE, 0);
  EXPECT_EQ(overlayState.selected, 0);
  ASSERT_TRUE(OverlayStays());
  OnOverlayKeyDown(VK_ESCAPE, 0);
  EXPECT_TRUE(OverlayGone());
  EXPECT_EQ(overlayState.confirmed, 0);
}

TEST_F(OverlayRun, DeleteClearsASelectionAndDoesNothingWithoutOne) {
  // With no selection Delete neither clears nor closes, unlike Esc.
  OnOverlayKeyDown(VK_DELETE, 0);
  ASSERT_TRUE(OverlayStays());
  Draw(100, 50, 200, 150);
  // Delete clears even with Ctrl held: its modifiers are ignored.
  OnOverlayKeyDown(VK_DELETE, form::kModCtrl);
  EXPECT_EQ(overlayState.selected, 0);
  EXPECT_SELECTION(-1, -1, -1, -1);
  EXPECT_TRUE(OverlayStays());
}

TEST_F(OverlayRun, ArrowKeysNudgeBothEdgesAndThePointerFollows) {
  Draw(100, 50, 200, 150);
  SetCursorPos(202, 100);  // on the right handle
  OnOverlayMouseMove(202, 100, 0);
  // The right edge is at 200 and its handle covers 198..202, so the pointer at 202 is on it.
  ASSERT_EQ(CurrentOverlayPointer(), PointerSizeWe);
  OnOverlayKeyDown(VK_LEFT, 0);
  EXPECT_SELECTION(99, 50, 199, 150);
  // Each arrow moves both edges in its direction by 1 pixel, keeping the size; Shift does not
  // change the step.
  OnOverlayKeyDown(VK_UP, form::kModShift);  // modifiers ignored
  EXPECT_SELECTION(99, 49, 199, 149);
  OnOverlayKeyDown(VK_RIGHT, 0);
  EXPECT_SELECTION(100, 49, 200, 149);
  OnOverlayKeyDown(VK_DOWN, 0);
  EXPECT_SELECTION(100, 50, 200, 150);
  EXPECT_EQ(CurrentOverlayPointer(), PointerSizeWe);
  // Four steps left put the right edge at 196; the pointer shape is worked out again for the
  // unmoved pointer after each key.
  for (int i = 0; i < 4; ++i) OnOverlayKeyDown(VK_LEFT, 0);
  // The right handle is now 194..198: the pointer at 202 is outside.
  EXPECT_EQ(CurrentOverlayPointer(), OverlayCursor);
}

TEST_F(OverlayRun, ArrowKeysWithoutASelectionDoNothing) {
  OnOverlayKeyDown(VK_LEFT, 0);
  // Without a selection the arrows leave even the initial -5 sentinel untouched.
  EXPECT_SELECTION(-5, -5, -5, -5);
}

TEST_F(OverlayRun, EnterConfirmsWithThePointerOutside) {
  Draw(30, 40, 80, 60);
  OnOverlayKeyDown(VK_RIGHT, 0);
  OnOverlayKeyDown(VK_RIGHT, 0);
  OnOverlayKeyDown(VK_DOWN, 0);
  SetCursorPos(kRestX, kRestY);
  // Unlike a double click, Enter confirms wherever the pointer is. The nudges take 30..80 x 40..60
  // to 32..82 x 41..61, the region checked next.
  OnOverlayKeyDown(VK_RETURN, 0);
  EXPECT_EQ(overlayState.confirmed, 1);
  ExpectClipboardHolds(32, 41, 82, 61);
  EXPECT_TRUE(OverlayGone());
}

TEST_F(OverlayRun, EnterWithoutASelectionDoesNothing) {
  PutMarkerOnClipboard();
  OnOverlayKeyDown(VK_RETURN, 0);
  EXPECT_EQ(overlayState.confirmed, 0);
  EXPECT_TRUE(OverlayStays());
  // The marker is still there, so nothing was copied.
  EXPECT_EQ(ReadClipboardBitmap().width, 1);
}

TEST_F(OverlayRun, EnterWhileAdjustingConfirmsTheSelectionAsDragged) {
  Draw(100, 50, 200, 150);
  PressAt(150, 100);
  // The move-drag from (150, 100) to (155, 110) shifts the selection by (5, 10), to 105..205 x
  // 60..160.
  OnOverlayMouseMove(155, 110, 0);
  OnOverlayKeyDown(VK_RETURN, 0);
  EXPECT_EQ(overlayState.confirmed, 1);
  // The confirm also sets cancelPending, so the release of the button still held is absorbed.
  EXPECT_EQ(overlayState.cancelPending, 1);
  ExpectClipboardHolds(105, 60, 205, 160);
  EXPECT_TRUE(OverlayGone());
}

TEST_F(OverlayRun, ConfirmBeyondTheScreenIsClampedToIt) {
  const int w = ScreenWidth();
  const int h = ScreenHeight();
  Draw(0, 0, w - 1, h - 1);
  // Pushes the selection past every screen edge, which dragging inside the window cannot do.
  AssignRect(overlayState.selection, -10, -10, w + 5, h + 5);
  OnOverlayKeyDown(VK_RETURN, 0);
  EXPECT_EQ(overlayState.confirmed, 1);
  ExpectClipboardHolds(0, 0, w - 1, h - 1);
}

TEST_F(OverlayRun, ConfirmWithNothingOnTheScreenDoesNothing) {
  PutMarkerOnClipboard();
  const long before = LiveGdiObjects();
  Draw(10, 10, 20, 20);
  // Twenty-one steps left take 10..20 to -11..-1: every column lies left of the screen.
  for (int i = 0; i < 21; ++i) OnOverlayKeyDown(VK_LEFT, 0);
  EXPECT_SELECTION(-11, 10, -1, 20);
  OnOverlayKeyDown(VK_RETURN, 0);
  EXPECT_EQ(overlayState.confirmed, 0);
  EXPECT_EQ(overlayState.selected, 1);
  EXPECT_SELECTION(-11, 10, -1, 20);
  EXPECT_TRUE(OverlayStays());
  EXPECT_EQ(ReadClipboardBitmap().width, 1) << "the clipboard was not touched";
  // The GDI count shows that no bitmap was made, or none was left behind, for the empty region.
  EXPECT_EQ(LiveGdiObjects(), before);
  // One pixel back on the screen is enough.
  OnOverlayKeyDown(VK_RIGHT, 0);
  OnOverlayKeyDown(VK_RETURN, 0);
  EXPECT_EQ(overlayState.confirmed, 1);
  ExpectClipboardHolds(0, 10, 0, 20);
}

// Holds the clipboard open from another thread for the given time.
class ClipboardHolder {
 public:
  // Waits until the thread holds the clipboard or has failed to open it; done_ keeps a failed
  // OpenClipboard from spinning forever.
  explicit ClipboardHolder(int holdMs) {
    thread_ = std::thread([this, holdMs] {
      if (OpenClipboard(nullptr)) {
        opened_ = true;
        Sleep(holdMs);
        CloseClipboard();
      }
      done_ = true;
    });
    while (!opened_ && !done_) Sleep(1);
  }
  // Joining waits for the whole hold to end, so leaving the holder's scope means the clipboard is
  // free again.
  ~ClipboardHolder() { thread_.join(); }
  bool opened() const { return opened_; }

 private:
  std::thread thread_;
  // Atomic because the constructor's loop reads these flags while the other thread writes them.
  std::atomic<bool> opened_{false};
  std::atomic<bool> done_{false};
};

TEST_F(OverlayRun, ClipboardHeldTooLongLeavesTheSelectionToConfirmAgain) {
  PutMarkerOnClipboard();
  Draw(10, 20, 110, 70);
  const long before = LiveGdiObjects();
  {
    ClipboardHolder holder(2000);
    ASSERT_TRUE(holder.opened());
    // With the clipboard held for 2000 ms the confirm gives up: nothing is confirmed and the
    // selection stays for another try.
    OnOverlayDoubleClick(50, 50, 0);
    EXPECT_EQ(overlayState.confirmed, 0);
    EXPECT_EQ(overlayState.selected, 1);
    EXPECT_SELECTION(10, 20, 110, 70);
    EXPECT_EQ(LiveGdiObjects(), before) << "the bitmap that was not handed over is deleted";
  }
  // The holder has closed the clipboard here, and the marker is still on it.
  EXPECT_TRUE(OverlayStays());
  EXPECT_EQ(ReadClipboardBitmap().width, 1);
  OnOverlayDoubleClick(50, 50, 0);
  EXPECT_EQ(overlayState.confirmed, 1);
  ExpectClipboardHolds(10, 20, 110, 70);
}

TEST_F(OverlayRun, ClipboardHeldBrieflyIsWaitedFor) {
  Draw(10, 20, 110, 70);
  ClipboardHolder holder(150);
  ASSERT_TRUE(holder.opened());
  // A 150 ms hold is short enough for the confirm to wait it out and still copy.
  OnOverlayDoubleClick(50, 50, 0);
  EXPECT_EQ(overlayState.confirmed, 1);
  ExpectClipboardHolds(10, 20, 110, 70);
}

TEST_F(OverlayRun, CloseRequestClearsASelectionAndIsRefused) {
  Draw(100, 50, 200, 150);
  // A posted WM_CLOSE reaches the form's close handling: with a selection it clears it and keeps
  // the window.
  PostMessageW(overlay, WM_CLOSE, 0, 0);
  ASSERT_TRUE(OverlayStays());
  EXPECT_EQ(overlayState.selected, 0);
  EXPECT_SELECTION(-1, -1, -1, -1);
  PostMessageW(overlay, WM_CLOSE, 0, 0);
  EXPECT_TRUE(OverlayGone());
  EXPECT_EQ(overlayState.confirmed, 0);
}

TEST_F(OverlayRun, CloseRequestWhileDrawingIsAllowed) {
  OnOverlayLeftDown(10, 10, 0);
  OnOverlayMouseMove(50, 50, 0);
  // While drawing there is no finished selection yet, so the close request is allowed.
  EXPECT_TRUE(OnOverlayCloseRequest());
}

TEST_F(OverlayRun, CoordinateBoxOnlyWhileTheButtonIsHeldOverTheOverlay) {
  // A distinct info frame colour lets the box's pixels be told from the pattern and the selection
  // frame.
  captureOptions.infoFrameColour = RGB(255, 0, 0);
  // Pointer (640, 400): the box's first line at (648, 320), its frame's
  // left side at x 645, y 317..394.
  SetCursorPos(kRestX, kRestY);
  OnOverlayLeftDown(500, 300, 0);
  OnOverlayMouseMove(kRestX, kRestY, 0);
  // The box is drawn beside the pointer while the button is held: x 645 is its frame's left side
  // and y 317 its top.
  EXPECT_EQ(OnOverlayWindow(645, 350), RGB(255, 0, 0));
  EXPECT_EQ(OnOverlayWindow(702, 317), RGB(255, 0, 0));
  // The frame of the selection being drawn, in frameColour.
  EXPECT_EQ(OnOverlayWindow(550, 300), kDefaultFrameColour);
  OnOverlayLeftUp(kRestX, kRestY, 0);
  // After the release the box is gone and the pattern shows, while the finished selection's frame
  // remains.
  EXPECT_EQ(OnOverlayWindow(645, 350), PatternAt(645, 350));
  EXPECT_EQ(OnOverlayWindow(550, 300), kDefaultFrameColour);
}

TEST_F(OverlayRun, PanelDodgesThePointer) {
  const HWND panel = overlayResources.panelWindow;
  const int w = ScreenWidth();
  SetCursorPos(50, 50);  // over the panel on the left
  OnOverlayMouseMove(50, 50, 0);
  // With the pointer over it on the left, the panel jumps to the right side, its left edge at w -
  // 172 - 8.
  EXPECT_EQ(form::GetLeft(panel), w - 172 - 8);
  EXPECT_EQ(form::GetTop(panel), 10);
  SetCursorPos(w - 100, 50);  // over it again, now on the right
  OnOverlayMouseMove(w - 100, 50, 0);
  // Over it again on the right, it goes back to the left but to x 8, not its opening 10.
  EXPECT_EQ(form::GetLeft(panel), 8);
  SetCursorPos(kRestX, kRestY);  // not over the panel: it stays
  OnOverlayMouseMove(kRestX, kRestY, 0);
  EXPECT_EQ(form::GetLeft(panel), 8);
}

// --- whole runs, modal, driven by a thread timer --------------------------

using Step = void (*)(HWND overlay);
// Global because the timer callback gets no context to carry the step in.
Step pendingStep = nullptr;
// Panel top when the step ran, so a test can tell whether the slide-in was still going.
int slideTopWhenDriven = 0;

void CALLBACK DriveOverlay(HWND, UINT, UINT_PTR id, DWORD) {
  // Killed first, so the step runs once even though the timer would repeat inside the modal loop.
  KillTimer(nullptr, id);
  const HWND overlay = overlayResources.overlayWindow;
  // The overlay window comes from overlayResources, as OpenCaptureOverlay creates it; without it,
  // or without a step, nothing is posted.
  if (!overlay || !pendingStep) return;
  slideTopWhenDriven = form::GetTop(overlayResources.panelWindow);
  pendingStep(overlay);
  pendingStep = nullptr;
}

bool RunDriven(Step step, UINT afterMs, const OverlayOptions& options = OverlayOptions()) {
  pendingStep = step;
  // A thread timer (no window) fires from the message loop that OpenCaptureOverlay runs, so it
  // must be set before that call blocks.
  SetTimer(nullptr, 0, afterMs, DriveOverlay);
  return OpenCaptureOverlay(options);
}

// Packs x into the low word and y into the high word, as mouse messages carry them.
LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

// Posted messages are handled in order: a drag from (10, 20) to (110, 70), then Enter, which
// copies a 101 x 51 region.
void DragAndConfirm(HWND overlay) {
  PostMessageW(overlay, WM_LBUTTONDOWN, MK_LBUTTON, At(10, 20));
  PostMessageW(overlay, WM_MOUSEMOVE, MK_LBUTTON, At(110, 70));
  PostMessageW(overlay, WM_LBUTTONUP, 0, At(110, 70));
  PostMessageW(overlay, WM_KEYDOWN, VK_RETURN, 0);
}
void DragAndCancel(HWND overlay) {
  PostMessageW(overlay, WM_LBUTTONDOWN, MK_LBUTTON, At(10, 20));
  PostMessageW(overlay, WM_MOUSEMOVE, MK_LBUTTON, At(110, 70));
  PostMessageW(overlay, WM_LBUTTONUP, 0, At(110, 70));
  // The first right click clears the selection, the second closes with nothing confirmed.
  PostMessageW(overlay, WM_RBUTTONUP, 0, At(50, 50));
  PostMessageW(overlay, WM_RBUTTONUP, 0, At(50, 50));
}
// With no selection Esc closes at once.
void PressEsc(HWND overlay) { PostMessageW(overlay, WM_KEYDOWN, VK_ESCAPE, 0); }

bool AllResourcesReleased() {
  const OverlayResources& r = overlayResources;
  // True only when every handle and saved window procedure in overlayResources has been cleared.
  return !r.overlayWindow && !r.panelWindow && !r.screenDc && !r.screenBitmap && !r.panelDc && !r.panelBitmap &&
         !r.overlayOldProc && !r.panelOldProc;
}

TEST(OverlayLifecycle, ModalRunReturnsConfirmed) {
  SetCursorPos(kRestX, kRestY);
  EXPECT_TRUE(RunDriven(DragAndConfirm, 400));
  EXPECT_TRUE(AllResourcesReleased());
  const ClipboardImage image = ReadClipboardBitmap();
  // 10..110 and 20..70 with both edges included give 101 x 51.
  EXPECT_EQ(image.width, 101);
  EXPECT_EQ(image.height, 51);
  EXPECT_FALSE(RunDriven(DragAndCancel, 400));
  EXPECT_TRUE(AllResourcesReleased());
}

TEST(OverlayLifecycle, OptionsNotGivenAndGiven) {
  SetCursorPos(kRestX, kRestY);
  RunDriven(PressEsc, 50);
  // Options not given fall back to these values, with drawCursor off.
  EXPECT_EQ(captureOptions.drawCursor, 0);
  EXPECT_EQ(captureOptions.frameColour, RGB(10, 100, 130));
  EXPECT_EQ(captureOptions.infoFrameColour, 0u);
  EXPECT_EQ(captureOptions.infoTextColour, 0u);

  OverlayOptions black;
  black.frameColour = 0;
  black.infoTextColour = RGB(1, 2, 3);
  RunDriven(PressEsc, 50, black);
  // 0 is taken as the colour black, not as a colour left out.
  EXPECT_EQ(captureOptions.frameColour, 0u) << "a colour given as 0 is black";
  EXPECT_EQ(captureOptions.infoTextColour, RGB(1, 2, 3));

  OverlayOptions withCursor;
  withCursor.drawCursor = true;
  RunDriven(PressEsc, 50, withCursor);
  EXPECT_EQ(captureOptions.drawCursor, 1);
  // The cursor snapshot records where the pointer was when the run began.
  EXPECT_EQ(captureOptions.cursorSnapshot.ptScreenPos.x, kRestX);
  EXPECT_EQ(captureOptions.iconSnapshot.hbmMask, nullptr) << "released once the hot spot was read";
  EXPECT_EQ(captureOptions.iconSnapshot.hbmColor, nullptr);
}

TEST(OverlayLifecycle, EscDuringTheSlideInStopsItCleanly) {
  SetCursorPos(kRestX, kRestY);
  EXPECT_FALSE(RunDriven(PressEsc, 30));
  // The panel slides down to a top of 10; a top below that when Esc was posted shows the slide was
  // interrupted.
  EXPECT_LT(slideTopWhenDriven, 10) << "the Esc came while the panel was still sliding";
  EXPECT_TRUE(AllResourcesReleased());
}

TEST(OverlayLifecycle, NoGdiObjectOutlivesARun) {
  SetCursorPos(kRestX, kRestY);
  OverlayOptions withCursor;
  withCursor.drawCursor = true;
  // The first run makes what the process keeps for good (the overlay
  // cursor, Wine's own caches).
  RunDriven(DragAndConfirm, 400, withCursor);
  // A second warm-up run with an early Esc, so the counts start after both kinds of run.
  RunDriven(PressEsc, 30, withCursor);
  PutMarkerOnClipboard();
  const std::map<int, long> before = LiveGdiObjectsByKind();
  ASSERT_FALSE(before.empty());
  const Step steps[] = {DragAndConfirm, DragAndCancel, PressEsc};
  int confirmed = 0;
  for (int run = 0; run < 10; ++run) {
    // The early Esc is posted after 30 ms, during the slide-in; the drags wait 400 ms.
    const bool escEarly = steps[run % 3] == PressEsc;
    confirmed += RunDriven(steps[run % 3], escEarly ? 30 : 400, withCursor) ? 1 : 0;
    EXPECT_TRUE(AllResourcesReleased());
  }
  // Runs 0, 3, 6 and 9 use DragAndConfirm, giving four confirmed runs out of ten.
  EXPECT_EQ(confirmed, 4);
  // The last confirmed bitmap belongs to the clipboard: put the marker back
  // so that what is counted is the overlay's alone.
  PutMarkerOnClipboard();
  // Wine keeps a cache of window DCs, each one a DC with its region and
  // drawing surface, that may grow by one while window DCs are in use, which
  // hangs on timing (seen: the same ten runs ending with or without one more
  // DC, region and surface). Every other kind must be back where it was; DCs, regions and
  // surfaces may have grown by the same one or two, a cache's worth. What
  // the overlay leaked in each of the ten runs would show ten times over.
  const std::map<int, long> after = LiveGdiObjectsByKind();
  // A kind missing from a map counts as 0 objects.
  auto count = [](const std::map<int, long>& kinds, int kind) {
    const auto found = kinds.find(kind);
    return found == kinds.end() ? 0L : found->second;
  };
  const int kDc = 1, kRegion = 4, kSurface = 5;
  std::set<int> kinds;
  // The union of both maps' kinds, so a kind present only before or only after is still compared.
  for (const auto& kind : before) kinds.insert(kind.first);
  for (const auto& kind : after) kinds.insert(kind.first);
  for (int kind : kinds) {
    if (kind == kDc || kind == kRegion || kind == kSurface) continue;
    EXPECT_EQ(count(after, kind), count(before, kind)) << "objects of kind " << kind;
  }
  // The DC growth sets what regions and surfaces may grow by: each must match it exactly, and the
  // DC growth itself must stay between 0 and 2.
  const long cachedDcs = count(after, kDc) - count(before, kDc);
  EXPECT_EQ(count(after, kRegion) - count(before, kRegion), cachedDcs) << "regions besides window DCs'";
  EXPECT_EQ(count(after, kSurface) - count(before, kSurface), cachedDcs) << "surfaces besides window DCs'";
  EXPECT_GE(cachedDcs, 0);
  EXPECT_LE(cachedDcs, 2) << "more DCs than Wine's window DC cache makes";
}

}  // namespace
