#pragma once
// One drag of the overlay as a person makes it, step by step: press, draw
// out with the coordinate box flipping at the top right, a paint request,
// release, move and nudge the finished selection, cancel, start again near
// the bottom edge. The overlay unit test (RenderSelectionDragTest) walks it
// through the real input handlers and checks the window's pixels after
// every step; the benchmark's drawing profile walks the same steps and
// times each one.
//
// Positions are screen pixels; a negative one counts from the right or
// bottom edge (-2 is two pixels short of it). The fixed ones fit a screen
// of 1280 x 800 and every larger one.
#include <windows.h>

#include "overlay/OverlayInput.h"

enum class DragAction { Press, Move, Release, RightClick, NudgeRight, PaintRequest };

struct DragStep {
  const char* what;
  DragAction action;
  int x, y;
};

constexpr DragStep kOverlayDragSteps[] = {
    {"press", DragAction::Press, 400, 300},
    {"drawing out", DragAction::Move, 500, 380},
    {"drawing further", DragAction::Move, 620, 460},
    {"reversed up and left", DragAction::Move, 300, 200},
    {"box left of the pointer and below it at the top right", DragAction::Move, -65, 70},
    {"box right of the pointer and above it", DragAction::Move, -75, 90},
    {"paint request over a scribble", DragAction::PaintRequest, -75, 90},
    {"to the bottom right corner", DragAction::Move, -2, -2},
    {"back inside", DragAction::Move, 700, 500},
    {"release", DragAction::Release, 700, 500},
    {"over the finished selection", DragAction::Move, 650, 450},
    {"over its top left handle", DragAction::Move, 400, 300},
    {"press inside", DragAction::Press, 550, 400},
    {"moving the selection", DragAction::Move, 590, 430},
    {"moving it further", DragAction::Move, 520, 380},
    {"release after moving", DragAction::Release, 520, 380},
    {"nudged right", DragAction::NudgeRight, 520, 380},
    {"cancel", DragAction::RightClick, 520, 380},
    {"new press after the cancel", DragAction::Press, 200, 600},
    {"drawing near the bottom edge", DragAction::Move, 260, -3},
    {"release of the new one", DragAction::Release, 260, -3},
};

// The step's pointer on a screen of sw x sh.
inline int DragStepX(const DragStep& step, int sw) { return step.x < 0 ? sw + step.x : step.x; }
inline int DragStepY(const DragStep& step, int sh) { return step.y < 0 ? sh + step.y : step.y; }

// Calls the overlay's handler for the step with the pointer at (x, y). A
// paint request is the caller's (the test scribbles on the window first),
// so it calls nothing and answers false.
inline bool CallDragStepHandler(const DragStep& step, int x, int y) {
  switch (step.action) {
    case DragAction::Press: OnOverlayLeftDown(x, y, 0); return true;
    case DragAction::Move: OnOverlayMouseMove(x, y, 0); return true;
    case DragAction::Release: OnOverlayLeftUp(x, y, 0); return true;
    case DragAction::RightClick: OnOverlayRightUp(x, y, 0); return true;
    case DragAction::NudgeRight: OnOverlayKeyDown(VK_RIGHT, 0); return true;
    case DragAction::PaintRequest: return false;
  }
  return false;
}
