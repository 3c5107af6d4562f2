// Driving the overlay and the capture command for the benchmark.
//
// A capture is driven the way a person would drive it, through the
// overlay's own message queue: a thread timer, dispatched by the overlay's
// modal loop, waits until the panel has slid in, posts a drag and then the
// confirm or cancel keys. Nothing of the program is replaced.
#include "tools/bench/BenchDrive.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/CaptureCommand.h"
#include "overlay/CaptureOptions.h"
#include "overlay/OverlayLifecycle.h"
#include "overlay/SelectionModel.h"
#include "platform/Form.h"
#include "platform/Raii.h"
#include "testkit/CaptureDefaults.h"
#include "testkit/GdiObjects.h"
#include "tools/bench/BenchStats.h"

namespace {

// The panel's top after its first slide step; SlideWatch recognises that step by this y alone.
constexpr int kPanelFirstSlideTop = kPanelStartTop + kSlideStep;
constexpr UINT kDriveTickMs = 10;
// Once a capture has run this long, each tick posts Esc instead of going on with its phase.
constexpr double kGiveUpMs = 20000;

// Shared between RunCapture, which resets it before each capture, and DriveTick. Phase 0 waits for
// the panel, 1 sends the first key, 2 the second Esc of a cancel, 3 is done. inputAt holds the
// time of the last key posted.
struct DriveState {
  CaptureDrive drive;
  int phase = 0;
  bool opened = false;
  double inputAt = 0;
  double startedAt = 0;
};
DriveState gDrive;

// The key-down lParam carries a repeat count of 1; the key-up lParam also sets the previous-state
// and transition bits, as a real release does.
void PostKey(HWND window, WPARAM key) {
  PostMessageW(window, WM_KEYDOWN, key, 1);
  PostMessageW(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

// A thread timer, so it fires from whichever loop dispatches this thread's messages, in a capture
// the overlay's modal loop. Each tick advances at most one phase.
void CALLBACK DriveTick(HWND, UINT, UINT_PTR, DWORD) {
  DriveState& d = gDrive;
  const HWND overlay = overlayResources.overlayWindow;
  const HWND panel = overlayResources.panelWindow;
  if (std::getenv("SNAPTEXT_BENCH_TRACE")) {
    std::fprintf(stderr, "tick phase=%d overlay=%p panel=%p top=%d\n", d.phase, static_cast<void*>(overlay),
                 static_cast<void*>(panel), panel ? form::GetTop(panel) : -999);
  }
  // No overlay yet, or it has closed: nothing to drive.
  if (!overlay || !IsWindow(overlay)) return;
  if (NowMs() - d.startedAt > kGiveUpMs) {
    // Something is stuck: Esc until it closes.
    PostKey(overlay, VK_ESCAPE);
    return;
  }
  switch (d.phase) {
    case 0:
      // The slide-in is over only when the panel stands at kPanelTop; until then the tick waits.
      if (!panel || form::GetTop(panel) != kPanelTop) return;
      d.opened = true;
      // The real pointer goes where the posted drag ends, so it agrees with the last posted
      // position.
      SetCursorPos(d.drive.x1, d.drive.y1);
      PostMessageW(overlay, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(d.drive.x0, d.drive.y0));
      PostMessageW(overlay, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((d.drive.x0 + d.drive.x1) / 2, d.drive.y1));
      PostMessageW(overlay, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(d.drive.x1, d.drive.y1));
      PostMessageW(overlay, WM_LBUTTONUP, 0, MAKELPARAM(d.drive.x1, d.drive.y1));
      d.phase = 1;
      return;
    // Reached on a later tick, after the modal loop has dispatched the posted drag.
    case 1:
      d.inputAt = NowMs();
      // A selection exists: Enter confirms it; Esc clears it and a second
      // Esc closes the overlay.
      PostKey(overlay, d.drive.confirm ? VK_RETURN : VK_ESCAPE);
      // Enter finishes the capture, so a confirm skips phase 2.
      d.phase = d.drive.confirm ? 3 : 2;
      return;
    case 2:
      // Restamped so afterInputMs counts from the last cancel key.
      d.inputAt = NowMs();
      PostKey(overlay, VK_ESCAPE);
      d.phase = 3;
      return;
    default:
      return;
  }
}

// The first slide step of the panel, seen as the position change it sends.
double gCreatedAt = 0;
// Zero until the first slide step is seen; SlideWatch records only that first one.
double gSlideAt = 0;
HHOOK gSlideHook = nullptr;

// A WH_CALLWNDPROC hook on this thread sees messages sent to the panel before its window procedure
// does. SWP_NOMOVE means x and y are ignored, so such changes are not slide steps.
LRESULT CALLBACK SlideWatch(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && gSlideAt == 0) {
    const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (sent->message == WM_WINDOWPOSCHANGING && sent->hwnd == overlayResources.panelWindow &&
        overlayResources.panelWindow) {
      const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(sent->lParam);
      if (!(pos->flags & SWP_NOMOVE) && pos->y == kPanelFirstSlideTop) gSlideAt = NowMs();
    }
  }
  return CallNextHookEx(gSlideHook, code, wParam, lParam);
}

// Stamps the time before the program's own created handler runs, so the measured span includes
// that handler.
void TimedCreated() {
  gCreatedAt = NowMs();
  OnOverlayCreated();
}

BOOL CALLBACK CountChild(HWND, LPARAM count) {
  ++*reinterpret_cast<long*>(count);
  return TRUE;
}

// EnumWindows lists top-level windows only; EnumChildWindows adds every descendant of each window
// this process owns.
BOOL CALLBACK CountOwnWindow(HWND window, LPARAM count) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == GetCurrentProcessId()) {
    ++*reinterpret_cast<long*>(count);
    EnumChildWindows(window, CountChild, count);
  }
  return TRUE;
}

}  // namespace

ScreenSize PrimaryScreen() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// WM_QUIT and pointer messages are removed and dropped, not dispatched.
void DrainMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) continue;
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// PM_NOREMOVE leaves any message in the queue for the next drain.
void FlushWindowSurfaces() {
  GdiFlush();
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

HWND OpenOverlayForBench() {
  UseDefaultCaptureOptions();
  const HWND overlay = form::LoadForm(CaptureOverlayForm());
  DrainMessages();
  return overlay;
}

// Polls up to 1000 times with 1 ms sleeps for the deferred destroy to happen, then drains once
// more.
void CloseOverlayForBench(HWND overlay) {
  form::DestroyFormLater(overlay);
  for (int i = 0; i < 1000 && IsWindow(overlay); ++i) {
    DrainMessages();
    if (IsWindow(overlay)) Sleep(1);
  }
  DrainMessages();
}

// The hook is in place only during LoadForm, so a first slide step after LoadForm returns is not
// seen. Returns -1 when either stamp is missing.
double TimeOverlayOpening() {
  UseDefaultCaptureOptions();
  form::FormDefinition timed = CaptureOverlayForm();
  timed.events.created = TimedCreated;
  gCreatedAt = 0;
  gSlideAt = 0;
  gSlideHook = SetWindowsHookExW(WH_CALLWNDPROC, SlideWatch, nullptr, GetCurrentThreadId());
  const HWND overlay = form::LoadForm(timed);
  UnhookWindowsHookEx(gSlideHook);
  gSlideHook = nullptr;
  const double took = gSlideAt > 0 && gCreatedAt > 0 ? gSlideAt - gCreatedAt : -1;
  DrainMessages();
  CloseOverlayForBench(overlay);
  return took;
}

// The caller owns the returned bitmap; only the screen DC and memory DC are released here.
HBITMAP ScreenBitmap(int w, int h) {
  raii::WindowDc screen(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen.Get(), w, h);
  raii::MemDc memory(CreateCompatibleDC(screen.Get()));
  raii::SelectGuard select(memory.Get(), bitmap);
  BitBlt(memory.Get(), 0, 0, w, h, screen.Get(), 0, 0, SRCCOPY);
  return bitmap;
}

// The bitmap is deleted on return unless SetClipboardData took it and Release gave up ownership.
void HandToClipboard(HBITMAP handed) {
  raii::Bitmap bitmap(handed);
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  if (SetClipboardData(CF_BITMAP, bitmap.Get())) bitmap.Release();
  CloseClipboard();
}

// Example: a 2560 x 1440 screen gives w=1920, h=1080, x0=320, y0=180, x1=2239, y1=1259; on 1366 x
// 768, w=1366 and x0=0, x1=1365.
CaptureDrive CommandDrive(const ScreenSize& s, bool confirm) {
  CaptureDrive d;
  d.confirm = confirm;
  const int w = std::min(kCommandWidth, s.w);
  const int h = std::min(kCommandHeight, s.h);
  d.x0 = (s.w - w) / 2;
  d.y0 = (s.h - h) / 2;
  d.x1 = d.x0 + w - 1;
  d.y1 = d.y0 + h - 1;
  return d;
}

// Both entry points return only once the overlay's modal loop ends, while DriveTick supplies the
// input. endedAt is taken before KillTimer, so the timer's teardown is not counted.
CaptureOutcome RunCapture(const CaptureDrive& drive) {
  gDrive = DriveState();
  gDrive.drive = drive;
  gDrive.startedAt = NowMs();
  const UINT_PTR timer = SetTimer(nullptr, 0, kDriveTickMs, DriveTick);
  if (drive.viaCommand) {
    OnCaptureButtonClicked();
  } else {
    OpenCaptureOverlay();
  }
  const double endedAt = NowMs();
  KillTimer(nullptr, timer);
  DrainMessages();
  CaptureOutcome outcome;
  outcome.overlayOpened = gDrive.opened;
  // -1 when no key was ever posted, as when the panel never finished sliding in.
  outcome.afterInputMs = gDrive.inputAt > 0 ? endedAt - gDrive.inputAt : -1;
  return outcome;
}

ResourceFigures ReadResources() {
  ResourceFigures r;
  const HANDLE self = GetCurrentProcess();
  r.gdiTable = LiveGdiObjects();
  r.guiGdi = GetGuiResources(self, GR_GDIOBJECTS);
  r.guiUser = GetGuiResources(self, GR_USEROBJECTS);
  EnumWindows(CountOwnWindow, reinterpret_cast<LPARAM>(&r.windows));
  GetProcessHandleCount(self, &r.handleCount);
  // Counts every handle value from 4 to 0xFFFC, in steps of 4, that GetHandleInformation accepts.
  for (UINT_PTR value = 4; value < 0x10000; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++r.handlesProbed;
  }
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(self, &memory, sizeof memory)) {
    r.workingSet = memory.WorkingSetSize;
    r.peakWorkingSet = memory.PeakWorkingSetSize;
  }
  return r;
}

std::string ResourcesJson(const ResourceFigures& r) {
  char buffer[400];
  // Sizes are in bytes and printed in megabytes (1048576 bytes each).
  std::snprintf(buffer, sizeof buffer,
                "\"gdi_table\":%ld,\"gui_gdi\":%lu,\"gui_user\":%lu,\"windows\":%ld,\"handle_count\":%lu,"
                "\"handles_probed\":%ld,\"ws_mb\":%.2f,\"peak_ws_mb\":%.2f",
                r.gdiTable, static_cast<unsigned long>(r.guiGdi), static_cast<unsigned long>(r.guiUser), r.windows,
                static_cast<unsigned long>(r.handleCount), r.handlesProbed, r.workingSet / 1048576.0,
                r.peakWorkingSet / 1048576.0);
  return buffer;
}

namespace {

// 0 when the counters cannot be read.
SIZE_T WorkingSetNow() {
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  return GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory) ? memory.WorkingSetSize : 0;
}

}  // namespace

// Seeded with the working set now, so a run that ends before the first sample still reports a
// peak.
PeakWorkingSetSampler::PeakWorkingSetSampler() {
  peak_ = WorkingSetNow();
  thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

PeakWorkingSetSampler::~PeakWorkingSetSampler() { Stop(); }

DWORD WINAPI PeakWorkingSetSampler::Run(void* self) {
  PeakWorkingSetSampler& s = *static_cast<PeakWorkingSetSampler*>(self);
  // A compare-exchange of 0 with 0 is an atomic read of stop_; about one sample per millisecond.
  while (!InterlockedCompareExchange(&s.stop_, 0, 0)) {
    s.peak_ = std::max(s.peak_, WorkingSetNow());
    Sleep(1);
  }
  return 0;
}

// Can be called more than once: after the first call only the peak is returned. peak_ is read
// after the thread has ended, and the destructor stops it too.
SIZE_T PeakWorkingSetSampler::Stop() {
  if (thread_) {
    InterlockedExchange(&stop_, 1);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  return peak_;
}
