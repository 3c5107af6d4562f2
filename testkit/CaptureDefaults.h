#pragma once
// The capture options OpenCaptureOverlay stores when its caller gives none,
// for the tests and the benchmark that load the overlay form without it.
#include "overlay/CaptureOptions.h"

inline void UseDefaultCaptureOptions() {
  captureOptions.drawCursor = 0;
  captureOptions.frameColour = kDefaultFrameColour;
  captureOptions.infoFrameColour = 0;
  captureOptions.infoTextColour = 0;
}
