// Memory and endurance: the peak working set of one confirmed capture
// against a frozen screen copy, and many captures in a row, confirmed and
// cancelled by turns, with the process's GDI objects, windows, kernel
// handles and working set read after some of them.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tools/bench/BenchDrive.h"
#include "tools/bench/BenchModes.h"
#include "tools/bench/BenchStats.h"

namespace {

// The peak working set of one capture of a region, against one frozen
// screen copy; a capture of the same region first, so the figures are those
// of a capture rather than of first-time loading (GDI+, the interpreter).
void MemoryRow(const ScreenSize& s, const CaptureDrive& drive) {
  RunCapture(drive);
  DrainMessages();
  const ResourceFigures before = ReadResources();
  PeakWorkingSetSampler sampler;
  const CaptureOutcome outcome = RunCapture(drive);
  const double peak = static_cast<double>(sampler.Stop());
  const double frozen = static_cast<double>(s.w) * s.h * 4;
  char buffer[440];
  std::snprintf(buffer, sizeof buffer,
                "{\"row\":\"memory\",\"w\":%d,\"h\":%d,\"region\":\"%dx%d\",\"opened\":%s,"
                "\"ws_before_mb\":%.2f,\"peak_mb\":%.2f,\"peak_growth_mb\":%.2f,\"frozen_mb\":%.2f}",
                s.w, s.h, drive.x1 - drive.x0 + 1, drive.y1 - drive.y0 + 1, outcome.overlayOpened ? "true" : "false",
                before.workingSet / 1048576.0, peak / 1048576.0, (peak - static_cast<double>(before.workingSet)) / 1048576.0,
                frozen / 1048576.0);
  EmitLine(buffer);
}

}  // namespace

int MemoryMode() {
  const ScreenSize s = PrimaryScreen();
  // The command's region (up to 1920 x 1080), and a line of text.
  MemoryRow(s, CommandDrive(s, true));
  CaptureDrive line = CommandDrive(s, true);
  line.x0 = s.w / 2 - 300;
  line.x1 = line.x0 + 599;
  line.y0 = s.h / 2 - 60;
  line.y1 = line.y0 + 119;
  MemoryRow(s, line);
  return 0;
}

int EnduranceMode(int count) {
  const ScreenSize s = PrimaryScreen();
  // Wine: the host's environment shows through; a fixed mmap threshold
  // makes the host C library give freed screen-sized buffers back.
  char threshold[32] = "";
  GetEnvironmentVariableA("MALLOC_MMAP_THRESHOLD_", threshold, sizeof threshold);
  const std::string hostAllocator = threshold[0] ? std::string("mmap threshold ") + threshold : "default";
  bool viaCommand = true;
  for (int i = 1; i <= count; ++i) {
    CaptureDrive d;
    d.confirm = i % 2 == 1;
    d.viaCommand = viaCommand;
    d.x0 = s.w / 4;
    d.y0 = s.h / 4;
    d.x1 = s.w / 4 + 399;
    d.y1 = s.h / 4 + 299;
    const CaptureOutcome outcome = RunCapture(d);
    if (!outcome.overlayOpened && viaCommand && i == 1) {
      // The capture button does not open the overlay in this build: go on
      // with the overlay alone.
      viaCommand = false;
      --i;
      continue;
    }
    DrainMessages();
    if (i == 1 || i == 2 || i == count / 2 || i == count) {
      EmitLine("{\"row\":\"endurance\",\"w\":" + std::to_string(s.w) + ",\"h\":" + std::to_string(s.h) +
               ",\"capture\":" + std::to_string(i) + ",\"via\":\"" + (viaCommand ? "command" : "overlay") +
               "\",\"host_allocator\":\"" + hostAllocator +
               "\",\"opened\":" + (outcome.overlayOpened ? "true" : "false") + "," + ResourcesJson(ReadResources()) +
               "}");
    }
  }
  return 0;
}
