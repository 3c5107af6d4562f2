/*
 * Tests of the selection model: turning a pointer position into a drag mode and pointer shape,
 * laying out the eight handles around a selection, the pure helpers HandlesAround and FindZone,
 * and the rectangle operations. Most tests read and write the shared overlayState, so each fixture
 * or test starts by assigning a fresh OverlayState. Pointer changes go through a sink; the HitTest
 * fixture installs RecordPointer so a test can count how often the pointer was set.
 * HitTestSelection reads overlayState.handles, so a selection must have its handles laid out
 * (Select does this) before it is hit-tested.
 */
#include "overlay/SelectionModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <string>
#include <vector>

namespace {

// Compares the four edges one by one, so it can serve as the predicate of EXPECT_PRED2.
bool Same(const SelectionRect& a, const SelectionRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Formats a rectangle for failure messages, e.g. {100, 50, 200, 150} becomes "(100,50,200,150)".
std::string Show(const SelectionRect& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

// The braced rectangle sits in parentheses so that its commas do not split the macro's arguments.
#define EXPECT_RECT(actual, l, t, r, b) EXPECT_PRED2(Same, actual, (SelectionRect{l, t, r, b})) << Show(actual)

// Every shape handed to the sink, in call order; SetUp and the tests that count changes clear it
// first.
std::vector<PointerShape> pointerChanges;
void RecordPointer(PointerShape shape) { pointerChanges.push_back(shape); }

// A selection with its handles laid out as the renderer leaves them, the
// button not held, and a recording pointer sink.
class HitTest : public ::testing::Test {
 protected:
  // The record is cleared after the pointer is forced to OverlayCursor, so it starts empty and the
  // first real change is the first entry.
  void SetUp() override {
    overlayState = OverlayState();
    ForceOverlayPointer(OverlayCursor);
    pointerChanges.clear();
    SetOverlayPointerSink(RecordPointer);
  }
  // Removing the sink keeps later tests, which run without this fixture, from appending to
  // pointerChanges.
  void TearDown() override { SetOverlayPointerSink(nullptr); }
  // The selection keeps the orientation it was given, while the handles are laid out from a
  // normalised copy; Select(200, 150, 100, 50) leaves the selection reversed but puts the handles
  // around 100..200 by 50..150.
  void Select(int l, int t, int r, int b) {
    AssignRect(overlayState.selection, l, t, r, b);
    SelectionRect copy = overlayState.selection;
    NormalizeRect(copy);
    LayoutHandles(copy);
    overlayState.selected = 1;
  }
};

// A point, the shape expected there while the button is up, and the mode a press latches there.
struct HitCase {
  const char* what;
  int x, y;
  PointerShape shape;
  int mode;
};

// Against the selection (100, 50, 200, 150) each handle is a box from 2 below to 2 above its
// centre, and corner handles win over edge strips: on the top edge x = 197 is still the strip, but
// x = 198 already lies in the top-right handle (198..202). Points one pixel beyond a handle, such
// as x = 97 or y = 153, hit nothing.
const HitCase kHitCases[] = {
    {"bottom-right corner", 200, 150, PointerSizeNwse, DragBottomRight},
    {"inside bottom-right handle", 198, 148, PointerSizeNwse, DragBottomRight},
    {"top-left handle", 101, 50, PointerSizeNwse, DragTopLeft},
    {"top strip near its start", 103, 50, PointerSizeNs, DragTop},
    {"top strip last point (right - 3)", 197, 50, PointerSizeNs, DragTop},
    {"top edge at right - 2 is the top-right handle", 198, 50, PointerSizeNesw, DragTopRight},
    {"top handle", 150, 48, PointerSizeNs, DragTop},
    {"left handle outside the edge", 99, 100, PointerSizeWe, DragLeft},
    {"left strip", 100, 120, PointerSizeWe, DragLeft},
    {"left edge at bottom - 2 is the bottom-left handle", 100, 148, PointerSizeNesw, DragBottomLeft},
    {"right strip", 200, 70, PointerSizeWe, DragRight},
    {"right handle", 202, 100, PointerSizeWe, DragRight},
    {"right edge at bottom - 2 is the bottom-right handle", 200, 148, PointerSizeNwse, DragBottomRight},
    {"bottom strip", 120, 150, PointerSizeNs, DragBottom},
    {"bottom handle", 150, 152, PointerSizeNs, DragBottom},
    {"bottom edge at right - 2 is the bottom-right handle", 198, 150, PointerSizeNwse, DragBottomRight},
    {"inside", 150, 100, PointerSizeAll, DragMove},
    {"left of the left handle", 97, 100, OverlayCursor, DragNone},
    {"right of the right handle", 203, 100, OverlayCursor, DragNone},
    {"above", 150, 47, OverlayCursor, DragNone},
    {"below", 150, 153, OverlayCursor, DragNone},
};

// With the button up a hit test only picks the pointer shape; it neither starts adjusting nor sets
// a drag mode.
TEST_F(HitTest, PointerShapeForEachZoneWhileTheButtonIsUp) {
  for (const HitCase& c : kHitCases) {
    Select(100, 50, 200, 150);
    // Start from a shape no case expects, so every case must set its own.
    ForceOverlayPointer(c.shape == PointerSizeAll ? PointerSizeWe : PointerSizeAll);
    HitTestSelection(c.x, c.y);
    EXPECT_EQ(CurrentOverlayPointer(), c.shape) << c.what;
    EXPECT_EQ(overlayState.adjusting, 0) << c.what;
    EXPECT_EQ(overlayState.dragMode, DragNone) << c.what;
  }
}

// dragMode is seeded with 42, a value no case expects, so each case proves the press overwrote it,
// with DragNone for the points outside. While the button is held the pointer is never set.
TEST_F(HitTest, PressLatchesTheZoneModeAndLeavesThePointer) {
  for (const HitCase& c : kHitCases) {
    Select(100, 50, 200, 150);
    overlayState.pressing = 1;
    overlayState.adjusting = 0;
    overlayState.dragMode = 42;
    ForceOverlayPointer(PointerSizeAll);
    pointerChanges.clear();
    HitTestSelection(c.x, c.y);
    EXPECT_EQ(overlayState.dragMode, c.mode) << c.what;
    EXPECT_EQ(overlayState.adjusting, c.mode == DragNone ? 0 : 1) << c.what;
    EXPECT_TRUE(pointerChanges.empty()) << c.what;
    EXPECT_EQ(CurrentOverlayPointer(), PointerSizeAll) << c.what;
  }
}

// All eight handles collapse onto the same 38..42 by 28..32 box, and the press picks the
// bottom-right corner among them.
TEST_F(HitTest, OnePixelSelectionDragsTheBottomRightCorner) {
  Select(40, 30, 40, 30);
  for (int i = 0; i < kHandleCount; ++i) EXPECT_RECT(overlayState.handles[i], 38, 28, 42, 32) << i;
  overlayState.pressing = 1;
  HitTestSelection(40, 30);
  EXPECT_EQ(overlayState.dragMode, DragBottomRight);
  EXPECT_EQ(overlayState.adjusting, 1);
}

// Once adjusting is 1, later hit tests over corners, edges, handles or empty space keep the
// latched DragMove and never set the pointer.
TEST_F(HitTest, LatchedModeAndPointerHoldWhileAdjusting) {
  Select(100, 50, 200, 150);
  overlayState.pressing = 1;
  HitTestSelection(150, 100);  // inside: DragMove
  ASSERT_EQ(overlayState.dragMode, DragMove);
  pointerChanges.clear();
  const int overOtherZones[][2] = {{200, 150}, {100, 50}, {150, 50}, {10, 10}, {100, 100}};
  for (const auto& p : overOtherZones) {
    HitTestSelection(p[0], p[1]);
    EXPECT_EQ(overlayState.dragMode, DragMove);
    EXPECT_EQ(overlayState.adjusting, 1);
  }
  EXPECT_TRUE(pointerChanges.empty());
}

// A press outside the zones leaves adjusting at 0, so the next hit test while still pressing can
// latch the zone it reaches.
TEST_F(HitTest, PressOutsideLatchesNothingUntilAZoneIsEntered) {
  Select(100, 50, 200, 150);
  overlayState.pressing = 1;
  HitTestSelection(10, 10);
  EXPECT_EQ(overlayState.adjusting, 0);
  EXPECT_EQ(overlayState.dragMode, DragNone);
  HitTestSelection(100, 100);  // the left strip
  EXPECT_EQ(overlayState.adjusting, 1);
  EXPECT_EQ(overlayState.dragMode, DragLeft);
}

// Five hit tests give only two sink calls: from the starting OverlayCursor to PointerSizeAll at
// (150, 100), then back to OverlayCursor at (10, 10); the repeats inside the same zone do not call
// the sink.
TEST_F(HitTest, PointerIsSetOnlyWhenTheShapeChanges) {
  Select(100, 50, 200, 150);
  HitTestSelection(150, 100);
  HitTestSelection(151, 100);
  HitTestSelection(152, 101);
  HitTestSelection(10, 10);
  HitTestSelection(11, 10);
  EXPECT_EQ(pointerChanges, (std::vector<PointerShape>{PointerSizeAll, OverlayCursor}));
}

// The hit test normalises overlayState.selection in place, not just a copy.
TEST_F(HitTest, ContainmentTestNormalisesTheSelection) {
  Select(200, 150, 100, 50);
  HitTestSelection(150, 100);
  EXPECT_EQ(CurrentOverlayPointer(), PointerSizeAll);
  EXPECT_RECT(overlayState.selection, 100, 50, 200, 150);
}

// Expected boxes for three of the eight handles around one rectangle.
struct LayoutCase {
  const char* what;
  SelectionRect rect;
  SelectionRect top, left, bottomRight;
};

// Each handle spans its centre ±2, computed as a real number and then truncated toward zero; with
// right = 201 the centre is 150.5, giving 148.5..152.5, truncated to 148..152.
TEST(LayoutHandles, CentresTruncatedTowardZero) {
  const LayoutCase cases[] = {
      {"integer centres", {100, 50, 200, 150}, {148, 48, 152, 52}, {98, 98, 102, 102}, {198, 148, 202, 152}},
      {"half-integer centres", {100, 50, 201, 151}, {148, 48, 152, 52}, {98, 98, 102, 102}, {199, 149, 203, 153}},
      // mx = -0.5: -2.5 .. 1.5 truncate to -2 .. 1.
      {"centre -0.5", {-1, -1, 0, 0}, {-2, -3, 1, 1}, {-3, -2, 1, 1}, {-2, -2, 2, 2}},
      // my = -3.5: -5.5 .. -1.5 truncate to -5 .. -1.
      {"centre -3.5", {-4, -4, -3, -3}, {-5, -6, -1, -2}, {-6, -5, -2, -1}, {-5, -5, -1, -1}},
      {"cancel marker", {-1, -1, -1, -1}, {-3, -3, 1, 1}, {-3, -3, 1, 1}, {-3, -3, 1, 1}},
  };
  // A fresh state per case, so no handle carries over from the previous rectangle.
  for (const LayoutCase& c : cases) {
    overlayState = OverlayState();
    LayoutHandles(c.rect);
    const SelectionRect& top = overlayState.handles[HandleTop];
    const SelectionRect& left = overlayState.handles[HandleLeft];
    const SelectionRect& br = overlayState.handles[HandleBottomRight];
    EXPECT_RECT(top, c.top.left, c.top.top, c.top.right, c.top.bottom) << c.what;
    EXPECT_RECT(left, c.left.left, c.left.top, c.left.right, c.left.bottom) << c.what;
    EXPECT_RECT(br, c.bottomRight.left, c.bottomRight.top, c.bottomRight.right, c.bottomRight.bottom) << c.what;
  }
}

// Index order runs top-left, top, top-right, left, right, bottom-left, bottom, bottom-right.
TEST(LayoutHandles, AllEightInIndexOrder) {
  overlayState = OverlayState();
  LayoutHandles(SelectionRect{100, 50, 200, 150});
  const int centres[kHandleCount][2] = {{100, 50},  {150, 50},  {200, 50},  {100, 100},
                                        {200, 100}, {100, 150}, {150, 150}, {200, 150}};
  for (int i = 0; i < kHandleCount; ++i) {
    EXPECT_RECT(overlayState.handles[i], centres[i][0] - 2, centres[i][1] - 2, centres[i][0] + 2,
                centres[i][1] + 2)
        << i;
  }
}

// The pure pieces under LayoutHandles and HitTestSelection: no shared state
// is read or written.
TEST(HandlesAround, IsWhatLayoutHandlesWrites) {
  // Left + right is odd here, so the top handle's centre is fractional and the comparison covers
  // truncation.
  const SelectionRect rect{-4, 10, 201, 151};
  overlayState = OverlayState();
  const std::array<SelectionRect, kHandleCount> handles = HandlesAround(rect);
  EXPECT_EQ(overlayState.handles[HandleTop].left, 0) << "HandlesAround wrote the shared state";
  LayoutHandles(rect);
  for (int i = 0; i < kHandleCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(handles[i].left, overlayState.handles[i].left);
    EXPECT_EQ(handles[i].top, overlayState.handles[i].top);
    EXPECT_EQ(handles[i].right, overlayState.handles[i].right);
    EXPECT_EQ(handles[i].bottom, overlayState.handles[i].bottom);
  }
  // mx = 98.5: 96.5 .. 100.5 truncate to 96 .. 100.
  EXPECT_EQ(handles[HandleTop].left, 96);
  EXPECT_EQ(handles[HandleTop].right, 100);
}

// FindZone works on the selection and handle array it is given, reporting hit, mode and shape
// without touching dragMode or the pointer; a miss reports DragNone and OverlayCursor.
TEST(FindZone, ZonesOfAGivenSelectionWithoutTheSharedState) {
  SelectionRect selection{100, 50, 200, 150};
  const std::array<SelectionRect, kHandleCount> laid = HandlesAround(selection);
  SelectionRect handles[kHandleCount];
  std::copy(laid.begin(), laid.end(), handles);
  overlayState = OverlayState();
  const PointerShape pointerBefore = CurrentOverlayPointer();
  const struct {
    const char* what;
    int x, y;
    bool hit;
    int mode;
    PointerShape shape;
  } rows[] = {
      {"bottom-right handle", 201, 151, true, DragBottomRight, PointerSizeNwse},
      {"top edge between handles", 120, 50, true, DragTop, PointerSizeNs},
      {"left handle", 99, 100, true, DragLeft, PointerSizeWe},
      {"inside", 150, 100, true, DragMove, PointerSizeAll},
      {"outside", 300, 300, false, DragNone, OverlayCursor},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Zone zone;
    EXPECT_EQ(FindZone(selection, handles, row.x, row.y, zone), row.hit);
    EXPECT_EQ(zone.mode, row.mode);
    EXPECT_EQ(zone.shape, row.shape);
  }
  EXPECT_EQ(overlayState.dragMode, DragNone);
  EXPECT_EQ(CurrentOverlayPointer(), pointerBefore) << "FindZone set the pointer";
}

// With every handle box at the origin, the hit can only come from the inside test, which
// normalises the selection passed in.
TEST(FindZone, NormalisesTheSelectionOnceItTestsIt) {
  SelectionRect selection{200, 150, 100, 50};  // reversed
  SelectionRect handles[kHandleCount] = {};
  Zone zone;
  EXPECT_TRUE(FindZone(selection, handles, 150, 100, zone));
  EXPECT_EQ(zone.mode, DragMove);
  EXPECT_EQ(selection.left, 100);
  EXPECT_EQ(selection.bottom, 150);
}

// Each axis is swapped only if it is reversed; a one-point rectangle stays as it is.
TEST(RectOperations, NormalizeSwapsOnlyWhatIsReversed) {
  SelectionRect r{200, 50, 100, 150};
  NormalizeRect(r);
  EXPECT_RECT(r, 100, 50, 200, 150);
  r = {100, 150, 200, 50};
  NormalizeRect(r);
  EXPECT_RECT(r, 100, 50, 200, 150);
  r = {7, 7, 7, 7};
  NormalizeRect(r);
  EXPECT_RECT(r, 7, 7, 7, 7);
}

// The first call normalises the rectangle; both the right and the bottom edge count as inside.
TEST(RectOperations, ContainsPointNormalisesInPlaceAndIncludesAllEdges) {
  SelectionRect r{200, 150, 100, 50};
  EXPECT_TRUE(RectContainsPoint(r, 100, 50));
  EXPECT_RECT(r, 100, 50, 200, 150);
  EXPECT_TRUE(RectContainsPoint(r, 200, 150));
  EXPECT_FALSE(RectContainsPoint(r, 201, 150));
  EXPECT_FALSE(RectContainsPoint(r, 100, 49));
  EXPECT_FALSE(RectContainsPoint(r, 99, 100));
  EXPECT_FALSE(RectContainsPoint(r, 150, 151));
}

// Left and top take the new point and right and bottom shift by the same offset, so a reversed
// width of -100 stays -100: {200, 50, 100, 150} moved to (210, 50) gives right 110.
TEST(RectOperations, MoveRectToKeepsSizeAndOrientation) {
  SelectionRect r{100, 50, 200, 150};
  MoveRectTo(r, 10, 20);
  EXPECT_RECT(r, 10, 20, 110, 120);
  SelectionRect reversed{200, 50, 100, 150};
  MoveRectTo(reversed, 210, 50);
  EXPECT_RECT(reversed, 210, 50, 110, 150);
  SelectionRect offScreen{5, 5, 10, 10};
  MoveRectTo(offScreen, -20, -30);
  EXPECT_RECT(offScreen, -20, -30, -15, -25);
}

// Every flag is set first, so each zero afterwards shows the reset cleared it.
TEST(RectOperations, ResetClearsTheFlagsAndMarksNoSelection) {
  overlayState.confirmed = overlayState.selected = overlayState.pressing = 1;
  overlayState.adjusting = overlayState.cancelPending = 1;
  overlayState.dragMode = DragTop;
  overlayState.pressPoint = {3, 4};
  ResetOverlayState();
  EXPECT_EQ(overlayState.confirmed, 0);
  EXPECT_EQ(overlayState.selected, 0);
  EXPECT_EQ(overlayState.pressing, 0);
  EXPECT_EQ(overlayState.adjusting, 0);
  EXPECT_EQ(overlayState.cancelPending, 0);
  EXPECT_RECT(overlayState.selection, -5, -5, -5, -5);
  // Rewritten before they are next read, so the reset leaves them.
  EXPECT_EQ(overlayState.dragMode, DragTop);
  EXPECT_EQ(overlayState.pressPoint.x, 3);
}

}  // namespace
