// The bare rows: only the platform calls that a step of the program must
// make, with nothing of the program around them, timed in the same run and
// on the same screen as the program's rows, so the table can set each row
// beside what the system alone takes for it (bench_table.py maps them).
//
//   screen-copy         GetDC of the screen, a compatible bitmap of the whole
//                       screen made and selected, one BitBlt of the screen
//                       into it (the overlay's frozen screen)
//   screen-copy-region  the same for the capture command's region
//   clipboard-set       OpenClipboard, EmptyClipboard, SetClipboardData of a
//                       bitmap of the region (made beforehand, untimed),
//                       CloseClipboard
//   getdibits           GetDIBits of a bitmap of the region as 32-bit rows into
//                       a buffer that is already there
//   getdibits-screen    the same for a bitmap of the whole screen (the encode
//                       row's)
//   write-file          the region's rows, behind room for a BMP's headers,
//                       written to a file: CreateFileW, WriteFile, CloseHandle
//   cmd-start           CreateProcessW of "cmd.exe /c" with the stand-in
//                       recogniser, which exits at once, and the wait for it
//   window-show, window-hide, window-show+hide
//                       ShowWindow of a plain top-level window the size of
//                       the main window, shown and hidden by turns
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "platform/BmpLayout.h"
#include "platform/DibInfo.h"
#include "platform/Raii.h"
#include "tools/bench/BenchDrive.h"
#include "tools/bench/BenchModes.h"
#include "tools/bench/BenchStats.h"

namespace {

const Repeat kBareRepeat{2, 15, 60, 3000};

void ScreenCopyRow(const char* name, const ScreenSize& s, int w, int h) {
  const Figures f = Measure(kBareRepeat, [](int) {}, [&](int) {
    raii::WindowDc screen(nullptr);
    raii::MemDc memory(CreateCompatibleDC(screen.Get()));
    raii::Bitmap bitmap(CreateCompatibleBitmap(screen.Get(), w, h));
    raii::SelectGuard select(memory.Get(), bitmap.Get());
    BitBlt(memory.Get(), 0, 0, w, h, screen.Get(), 0, 0, SRCCOPY);
  });
  EmitFigures(std::string("bare:") + name, s.w, s.h, f, Number("width", w) + "," + Number("height", h));
}

void ClipboardRow(const ScreenSize& s, int w, int h) {
  raii::WindowDc screen(nullptr);
  raii::Bitmap bitmap;
  const Figures f = Measure(
      kBareRepeat, [&](int) { bitmap.Reset(CreateCompatibleBitmap(screen.Get(), w, h)); },
      [&](int) {
        if (!OpenClipboard(nullptr)) return;
        EmptyClipboard();
        if (SetClipboardData(CF_BITMAP, bitmap.Get())) bitmap.Release();
        CloseClipboard();
      });
  EmitFigures("bare:clipboard-set", s.w, s.h, f);
}

// GetDIBits of a bitmap of w x h; the rows it read, behind room for the
// headers.
std::vector<unsigned char> GetDiBitsRow(const char* name, const ScreenSize& s, int w, int h) {
  raii::WindowDc screen(nullptr);
  raii::Bitmap bitmap(ScreenBitmap(w, h));
  BITMAPINFO info = TopDown32BitInfo(w, h);
  std::vector<unsigned char> bytes(kPlainBmpPixelOffset + static_cast<size_t>(w) * h * 4);
  int lines = 0;
  const Figures f = Measure(kBareRepeat, [](int) {}, [&](int) {
    lines = GetDIBits(screen.Get(), bitmap.Get(), 0, static_cast<UINT>(h), bytes.data() + kPlainBmpPixelOffset, &info,
                      DIB_RGB_COLORS);
  });
  EmitFigures(std::string("bare:") + name, s.w, s.h, f, Number("lines", lines));
  return bytes;
}

void WriteFileRow(const ScreenSize& s, const std::vector<unsigned char>& bytes) {
  const Figures f = Measure(kBareRepeat, [](int) {}, [&](int) {
    raii::Handle file(CreateFileW(L"bench-bare.bmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (!file) return;
    DWORD written = 0;
    WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  });
  DeleteFileW(L"bench-bare.bmp");
  EmitFigures("bare:write-file", s.w, s.h, f, Number("bytes", static_cast<double>(bytes.size())));
}

void CmdStartRow(const ScreenSize& s) {
  const Figures f = Measure(Repeat{2, 10, 30, 3000}, [](int) {}, [&](int) {
    // CreateProcessW may write into the line.
    std::wstring line = L"cmd.exe /c Windows.Media.Ocr.Cli";
    // Started hidden as the runner starts it, but with no standard handles
    // (the runner's are its pipe).
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      return;
    }
    raii::Handle child(process.hProcess);
    raii::Handle thread(process.hThread);
    WaitForSingleObject(child.Get(), INFINITE);
  });
  EmitFigures("bare:cmd-start", s.w, s.h, f);
}

struct WindowClassTraits {
  static ATOM Invalid() { return 0; }
  static bool IsValid(ATOM v) { return v != 0; }
  static void Close(ATOM v) { UnregisterClassW(MAKEINTATOM(v), GetModuleHandleW(nullptr)); }
};
struct WindowTraits {
  static HWND Invalid() { return nullptr; }
  static bool IsValid(HWND v) { return v != nullptr; }
  static void Close(HWND v) { DestroyWindow(v); }
};

void WindowRows(const ScreenSize& s) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = L"SnapTextBenchBare";
  raii::Owned<ATOM, WindowClassTraits> registered(RegisterClassW(&windowClass));
  RECT main{0, 0, 400, 300};
  if (mainWindow) GetWindowRect(mainWindow, &main);
  raii::Owned<HWND, WindowTraits> window(CreateWindowExW(
      0, L"SnapTextBenchBare", L"bare", WS_OVERLAPPEDWINDOW, main.left, main.top, main.right - main.left,
      main.bottom - main.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
  std::vector<double> shows, hides, both;
  const Repeat repeat = kBareRepeat;
  double spent = 0;
  for (int i = 0; static_cast<int>(both.size()) < repeat.maxRuns &&
                  (static_cast<int>(both.size()) < repeat.minRuns || spent < repeat.budgetMs);
       ++i) {
    const double t0 = NowMs();
    ShowWindow(window.Get(), SW_SHOW);
    const double t1 = NowMs();
    ShowWindow(window.Get(), SW_HIDE);
    const double t2 = NowMs();
    DrainMessages();
    if (i < repeat.warmup) continue;
    shows.push_back(t1 - t0);
    hides.push_back(t2 - t1);
    both.push_back(t2 - t0);
    spent += t2 - t0;
  }
  EmitFigures("bare:window-show", s.w, s.h, Summarise(shows));
  EmitFigures("bare:window-hide", s.w, s.h, Summarise(hides));
  EmitFigures("bare:window-show+hide", s.w, s.h, Summarise(both));
}

}  // namespace

int BareMode() {
  const ScreenSize s = PrimaryScreen();
  const int w = std::min(kCommandWidth, s.w);
  const int h = std::min(kCommandHeight, s.h);
  ScreenCopyRow("screen-copy", s, s.w, s.h);
  ScreenCopyRow("screen-copy-region", s, w, h);
  ClipboardRow(s, w, h);
  GetDiBitsRow("getdibits-screen", s, s.w, s.h);
  WriteFileRow(s, GetDiBitsRow("getdibits", s, w, h));
  CmdStartRow(s);
  WindowRows(s);
  return 0;
}
