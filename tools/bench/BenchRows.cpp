// The rows of the benchmark's table: each times one of the program's own
// procedures on the real overlay window (or the real capture command) many
// times after a warm-up and prints the median and 95th percentile. Nothing
// is stubbed but the recogniser of the command row, a program in this
// directory that exits at once.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/CaptureCommand.h"
#include "app/MainWindow.h"
#include "image/BmpEncoder.h"
#include "image/ImageProbe.h"
#include "ocr/OcrResident.h"
#include "ocr/OcrResidentRules.h"
#include "overlay/InfoPanel.h"
#include "overlay/SelectionModel.h"
#include "overlay/SelectionRender.h"
#include "platform/Form.h"
#include "platform/Raii.h"
#include "platform/Text.h"
#include "recognizer/CommandRunner.h"
#include "tools/bench/BenchDrive.h"
#include "tools/bench/BenchModes.h"
#include "tools/bench/BenchRender.h"
#include "tools/bench/BenchStats.h"

namespace {

bool Wanted(const std::set<std::string>& rows, const char* row) { return rows.empty() || rows.count(row) > 0; }

void FloorRow(const ScreenSize& s) {
  const size_t bytes = static_cast<size_t>(s.w) * s.h * 4;
  std::vector<unsigned char> from(bytes, 1);
  std::vector<unsigned char> to(bytes, 2);
  // Read back, so the copy cannot be left out.
  volatile unsigned sink = 0;
  const Repeat repeat{5, 50, 300, 1500};
  const Figures f = Measure(
      repeat, [](int) {},
      [&](int i) {
        from[static_cast<size_t>(i) % bytes] = static_cast<unsigned char>(i);
        std::memcpy(to.data(), from.data(), bytes);
        sink += to[static_cast<size_t>(i * 4099) % bytes];
      });
  EmitFigures("floor", s.w, s.h, f, Number("bytes", static_cast<double>(bytes)));
}

// A drag that grows from a fifth of the screen towards its lower right, one
// pointer position per run, away from the info panel at the top left.
POINT DragPoint(const ScreenSize& s, int i) {
  const int steps = 97;
  const int k = i % steps;
  return POINT{s.w / 5 + (s.w * 3 / 5) * k / steps, s.h / 5 + (s.h * 3 / 5) * k / steps};
}

void MoveDrawingRow(const ScreenSize& s, const Drawing& drawing) {
  const HWND overlay = OpenOverlayForBench();
  MarkOverlayPictureStale();
  const Point press{s.w / 5, s.h / 5};
  const Repeat repeat{5, 30, 200, 5000};
  const Figures f = Measure(
      repeat,
      [&](int i) {
        const POINT p = DragPoint(s, i);
        SetCursorPos(p.x, p.y);
        DrainMessages();
        overlayState.selected = 0;
        overlayState.pressing = 1;
        overlayState.adjusting = 0;
        AssignRect(overlayState.selection, press.x, press.y, p.x, p.y);
      },
      [&](int) {
        drawing.render();
        PaintInfoPanel();
        FlushWindowSurfaces();
      });
  EmitFigures(std::string("move-drawing") + drawing.suffix, s.w, s.h, f);
  CloseOverlayForBench(overlay);
}

void MoveSelectedRow(const ScreenSize& s) {
  const HWND overlay = OpenOverlayForBench();
  overlayState.selected = 1;
  overlayState.pressing = 0;
  overlayState.adjusting = 0;
  AssignRect(overlayState.selection, s.w / 5, s.h / 5, s.w * 4 / 5, s.h * 4 / 5);
  RenderSelection();
  DrainMessages();
  const Repeat repeat{5, 30, 200, 3000};
  POINT p{};
  const Figures f = Measure(
      repeat,
      [&](int i) {
        // Across the left edge of the selection and back: outside, strip,
        // handle, inside, so the pointer shape changes now and then.
        const int k = i % 40;
        p = POINT{s.w / 5 - 20 + k, s.h / 2 + (i % 3)};
        SetCursorPos(p.x, p.y);
        DrainMessages();
      },
      [&](int) {
        HitTestSelection(p.x, p.y);
        PaintInfoPanel();
        FlushWindowSurfaces();
      });
  EmitFigures("move-selected", s.w, s.h, f);
  CloseOverlayForBench(overlay);
}

void OpenRow(const ScreenSize& s) {
  std::vector<double> samples;
  TimeOverlayOpening();  // warm-up
  for (int i = 0; i < 8; ++i) {
    const double t = TimeOverlayOpening();
    if (t >= 0) samples.push_back(t);
  }
  EmitFigures("open", s.w, s.h, Summarise(samples));
}

void EncodeProbeRows(const ScreenSize& s, bool encode, bool probe) {
  raii::Bitmap bitmap(ScreenBitmap(s.w, s.h));
  ByteBuffer bytes = BitmapToBmpBytes(bitmap.Get());
  const Repeat repeat{2, 15, 60, 4000};
  if (encode) {
    const Figures f = Measure(repeat, [](int) {}, [&](int) { bytes = BitmapToBmpBytes(bitmap.Get()); });
    EmitFigures("encode", s.w, s.h, f, Number("bytes", static_cast<double>(bytes.size())));
  }
  if (probe) {
    int width = 0;
    const Figures f = Measure(repeat, [](int) {}, [&](int) { width = ProbeImageWidth(bytes); });
    EmitFigures("probe", s.w, s.h, f, Number("width", width));
  }
}

long RecognizerRuns() {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(L"recognizer-runs.txt", GetFileExInfoStandard, &data)) return 0;
  return static_cast<long>(data.nFileSizeLow);
}

void CommandRows(const ScreenSize& s, bool command, bool runner) {
  if (command) {
    const long runsBefore = RecognizerRuns();
    std::vector<double> samples;
    bool opened = true;
    for (int i = 0; i < 7 && opened; ++i) {
      const CaptureOutcome outcome = RunCapture(CommandDrive(s, true));
      opened = outcome.overlayOpened;
      if (i > 0 && opened) samples.push_back(outcome.afterInputMs);
    }
    const CaptureDrive d = CommandDrive(s, true);
    char region[96];
    std::snprintf(region, sizeof region, "\"region\":\"%dx%d\",\"recognizer_runs\":%ld", d.x1 - d.x0 + 1,
                  d.y1 - d.y0 + 1, RecognizerRuns() - runsBefore);
    if (opened) {
      EmitFigures("command", s.w, s.h, Summarise(samples), region);
    } else {
      EmitLine("{\"row\":\"command\",\"w\":" + std::to_string(s.w) + ",\"h\":" + std::to_string(s.h) +
               ",\"missing\":\"the capture button opened no overlay\"}");
    }
  }
  if (runner) {
    const Repeat repeat{2, 10, 30, 3000};
    // What the capture command hands to the runner, with the stand-in that
    // ends at once in this directory.
    const ByteBuffer line = RecognizerCommandWide(form::RunDirectory());
    const Figures f = Measure(repeat, [](int) {}, [&](int) { RunCommandCaptured(line); });
    EmitFigures("runner", s.w, s.h, f);
  }
}

// A line of black text on white, 600 x 120, as the BMP bytes a capture saves.
ByteBuffer TextLinePicture() {
  constexpr int kWidth = 600;
  constexpr int kHeight = 120;
  raii::WindowDc screen(nullptr);
  raii::MemDc memory(CreateCompatibleDC(screen.Get()));
  raii::Bitmap bitmap(CreateCompatibleBitmap(screen.Get(), kWidth, kHeight));
  {
    raii::SelectGuard selectBitmap(memory.Get(), bitmap.Get());
    const RECT all{0, 0, kWidth, kHeight};
    FillRect(memory.Get(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    raii::Font font(CreateFontW(-48, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0,
                                L"DejaVu Sans"));
    raii::SelectGuard selectFont(memory.Get(), font.Get());
    SetBkMode(memory.Get(), TRANSPARENT);
    SetTextColor(memory.Get(), RGB(0, 0, 0));
    const wchar_t* text = L"Quick brown fox 2048";
    TextOutW(memory.Get(), 16, 30, text, static_cast<int>(wcslen(text)));
  }
  return BitmapToBmpBytes(bitmap.Get());
}

// The recogniser's own line on standard error (--timings): "timings: name
// ms name ms ...". Name and milliseconds of each step, in order.
std::vector<std::pair<std::string, double>> ParseTimings(const std::string& output) {
  std::vector<std::pair<std::string, double>> steps;
  const size_t at = output.find("timings:");
  if (at == std::string::npos) return steps;
  const std::string line = output.substr(at + 8, output.find('\r', at) - at - 8);
  char name[64];
  double ms = 0;
  int used = 0;
  for (const char* p = line.c_str(); std::sscanf(p, " %63s %lf%n", name, &ms, &used) == 2; p += used)
    steps.emplace_back(name, ms);
  return steps;
}

// The recogniser's resident engine: the three ways a call meets it. Warm:
// an engine runs (the warm-up started it). Cold: none runs, the call starts
// one and is served by it (the engine is stopped before each call,
// untimed). In its own process: the idle setting 0, each call loading the
// engine itself as before there was a resident one.
enum class EngineWay { kWarm, kCold, kInProcess };

const char* RowSuffix(EngineWay way) {
  switch (way) {
    case EngineWay::kCold: return "-cold";
    case EngineWay::kInProcess: return "-in-process";
    default: return "";
  }
}

// The idle setting every recogniser started from now on sees.
void UseEngineWay(EngineWay way) {
  SetEnvironmentVariableW(kIdleEnvironmentName, way == EngineWay::kInProcess ? L"0" : nullptr);
}

// Ends the resident engine of the recogniser the capture command runs (the
// one in the run directory), and waits for it to be gone.
void StopEngine() { RunCommandCaptured(Utf16BytesWithTerminator(L"Windows.Media.Ocr.Cli --stop-engine")); }

// The working set of the resident engine of the recogniser in the run
// directory, in MB; 0 when none answers.
double EngineWorkingSetMb(const std::wstring& directory) {
  const std::wstring name = ResidentEnginePipeName(directory + L"\\Windows.Media.Ocr.Cli.exe");
  raii::Handle pipe(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ULONG pid = 0;
  if (!pipe || !GetNamedPipeServerProcessId(pipe.Get(), &pid)) return 0;
  pipe.Reset();
  raii::Handle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  if (!process || !GetProcessMemoryInfo(process.Get(), &memory, sizeof memory)) return 0;
  return memory.WorkingSetSize / 1048576.0;
}

// Text over the whole screen, lines of Latin and Chinese words in two
// columns: the most an engine is given to read at once.
ByteBuffer ScreenOfTextPicture(const ScreenSize& s) {
  raii::WindowDc screen(nullptr);
  raii::MemDc memory(CreateCompatibleDC(screen.Get()));
  raii::Bitmap bitmap(CreateCompatibleBitmap(screen.Get(), s.w, s.h));
  {
    raii::SelectGuard selectBitmap(memory.Get(), bitmap.Get());
    const RECT all{0, 0, s.w, s.h};
    FillRect(memory.Get(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    raii::Font font(CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0,
                                L"WenQuanYi Micro Hei"));
    raii::SelectGuard selectFont(memory.Get(), font.Get());
    SetBkMode(memory.Get(), TRANSPARENT);
    SetTextColor(memory.Get(), RGB(0, 0, 0));
    for (int y = 12, line = 1; y + 20 < s.h; y += 28, ++line) {
      const std::wstring left = L"Line " + std::to_wstring(line) + L" of the screen, set in the left column";
      const std::wstring right = L"第 " + std::to_wstring(line) + L" 行 右栏的文字";
      TextOutW(memory.Get(), 24, y, left.c_str(), static_cast<int>(left.size()));
      TextOutW(memory.Get(), s.w / 2 + 24, y, right.c_str(), static_cast<int>(right.size()));
    }
  }
  return BitmapToBmpBytes(bitmap.Get());
}

void OcrRow(const ScreenSize& s) {
  // Run from a directory with the real recogniser beside this program: the
  // command is the capture command's own, on the image file it saves.
  const std::wstring directory = form::RunDirectory();
  form::WriteFileBytes(ImagePathIn(directory), TextLinePicture());
  const ByteBuffer line = RecognizerCommandWide(directory);
  std::string text;
  // A call in its own process and a cold call by turns: the load of the
  // machine changes alike for both, and their ratio is the figure wanted.
  std::vector<double> inProcess, cold;
  StopEngine();
  for (int i = 0; i < 9; ++i) {
    for (EngineWay way : {EngineWay::kInProcess, EngineWay::kCold}) {
      UseEngineWay(way);
      StopEngine();
      const auto started = std::chrono::steady_clock::now();
      text = BytesToText(RunCommandCaptured(line));
      // The first pair warms the machine's caches for both.
      if (i > 0) (way == EngineWay::kCold ? cold : inProcess).push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
  }
  EmitFigures("ocr-in-process", s.w, s.h, Summarise(inProcess), "\"text\":" + JsonString(text));
  EmitFigures("ocr-cold", s.w, s.h, Summarise(cold), "\"text\":" + JsonString(text));
  // Warm: the engine has had a few pictures (its first runs after the load
  // are slower than the ones after).
  UseEngineWay(EngineWay::kWarm);
  const Figures warm = Measure(Repeat{3, 9, 15, 6000}, [](int) {},
                               [&](int) { text = BytesToText(RunCommandCaptured(line)); });
  EmitFigures("ocr", s.w, s.h, warm, "\"text\":" + JsonString(text));

  // The idle engine's memory: after the line, then after a screen of text,
  // each measured once the engine has been idle for a second.
  Sleep(1000);
  const double afterLine = EngineWorkingSetMb(directory);
  form::WriteFileBytes(ImagePathIn(directory), ScreenOfTextPicture(s));
  RunCommandCaptured(line);
  Sleep(1000);
  const double afterScreen = EngineWorkingSetMb(directory);
  char memory[200];
  std::snprintf(memory, sizeof memory,
                "{\"row\":\"engine-idle-memory\",\"w\":%d,\"h\":%d,\"after_line_mb\":%.1f,\"after_screen_mb\":%.1f}", s.w,
                s.h, afterLine, afterScreen);
  EmitLine(memory);
  StopEngine();
  form::WriteFileBytes(ImagePathIn(directory), TextLinePicture());

  // Where the time of one call in its own process goes, step by step, and
  // the peak working set the recogniser reports for itself.
  std::vector<std::string> names;
  std::vector<std::vector<double>> samples;
  for (int i = 0; i < 7; ++i) {
    const auto steps = ParseTimings(
        BytesToText(RunCommandCaptured(Utf16BytesWithTerminator(
            L"Windows.Media.Ocr.Cli --timings --engine-idle 0 " + QuoteForInterpreter(ImagePathIn(directory))))));
    for (size_t k = 0; k < steps.size(); ++k) {
      if (k >= names.size()) {
        names.push_back(steps[k].first);
        samples.emplace_back();
      }
      samples[k].push_back(steps[k].second);
    }
  }
  for (size_t k = 0; k < names.size(); ++k) {
    if (names[k] == "peak-working-set-mb")
      EmitFigures("ocr-peak-memory", s.w, s.h, Summarise(samples[k]), "\"unit\":\"MB\"");
    else
      EmitFigures("ocr-step", s.w, s.h, Summarise(samples[k]), "\"step\":" + JsonString(names[k]));
  }
  UseEngineWay(EngineWay::kWarm);
}

// A line of text on the screen, in a window of its own above everything:
// what the confirm-to-text capture takes.
HWND ShowTextLine(const RECT& where, HFONT font) {
  HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"STATIC", L"Quick brown fox 2048",
                                WS_POPUP | SS_CENTER | SS_CENTERIMAGE, where.left, where.top,
                                where.right - where.left, where.bottom - where.top, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  ShowWindow(window, SW_SHOWNOACTIVATE);
  UpdateWindow(window);
  DrainMessages();
  return window;
}

}  // namespace

// From the confirm to the text in the log, through the real capture command
// and the real recogniser beside this program: a 600 x 120 region around a
// line of text on the screen. Wine: the line is kept clear of the main
// window, which the command hides just before the screen is frozen; with no
// compositor under X, what it covered is still to be repainted then.
int ConfirmToTextMode(const std::string& way) {
  const EngineWay engine =
      way == "cold" ? EngineWay::kCold : way == "in-process" ? EngineWay::kInProcess : EngineWay::kWarm;
  const std::string row = std::string("confirm-to-text") + RowSuffix(engine);
  UseEngineWay(engine);
  StopEngine();
  const ScreenSize s = PrimaryScreen();
  const RECT where{s.w - 700, s.h - 220, s.w - 100, s.h - 100};
  raii::Font font(CreateFontW(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0,
                              L"DejaVu Sans"));
  HWND text = ShowTextLine(where, font.Get());
  CaptureDrive d;
  d.confirm = true;
  d.x0 = where.left;
  d.y0 = where.top;
  d.x1 = where.right - 1;
  d.y1 = where.bottom - 1;
  std::vector<double> samples;
  std::wstring log;
  for (int i = 0; i < 8; ++i) {
    const int before = GetWindowTextLengthW(logBox);
    // Untimed: the capture's time starts with the confirm.
    if (engine == EngineWay::kCold) StopEngine();
    const CaptureOutcome outcome = RunCapture(d);
    DrainMessages();
    if (!outcome.overlayOpened) break;
    std::wstring all(static_cast<size_t>(GetWindowTextLengthW(logBox)) + 1, L'\0');
    GetWindowTextW(logBox, &all[0], static_cast<int>(all.size()));
    all.resize(all.size() - 1);
    log = all.substr(static_cast<size_t>(before));
    if (i > 0) samples.push_back(outcome.afterInputMs);
  }
  DestroyWindow(text);
  std::string added;
  for (wchar_t c : log) added.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  if (samples.empty()) {
    EmitLine("{\"row\":\"" + row + "\",\"w\":" + std::to_string(s.w) + ",\"h\":" + std::to_string(s.h) +
             ",\"missing\":\"the capture button opened no overlay\"}");
    StopEngine();
    return 1;
  }
  EmitFigures(row, s.w, s.h, Summarise(samples), "\"region\":\"600x120\",\"text\":" + JsonString(added));
  StopEngine();
  return 0;
}

int RowsMode(const std::set<std::string>& rows) {
  const ScreenSize s = PrimaryScreen();
  if (Wanted(rows, "floor")) FloorRow(s);
  if (Wanted(rows, "move-drawing")) MoveDrawingRow(s, kProgramDrawing);
  if (Wanted(rows, "move-drawing-full")) MoveDrawingRow(s, kFullDrawing);
  if (Wanted(rows, "move-selected")) MoveSelectedRow(s);
  if (Wanted(rows, "open")) OpenRow(s);
  if (Wanted(rows, "encode") || Wanted(rows, "probe")) EncodeProbeRows(s, Wanted(rows, "encode"), Wanted(rows, "probe"));
  if (Wanted(rows, "command") || Wanted(rows, "runner")) CommandRows(s, Wanted(rows, "command"), Wanted(rows, "runner"));
  if (Wanted(rows, "ocr")) OcrRow(s);
  return 0;
}
