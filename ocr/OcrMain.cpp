// Windows.Media.Ocr.Cli: prints the text in a BMP image.
//
// Usage: Windows.Media.Ocr.Cli [--timings] IMAGE-FILE. The file is read
// whatever its extension says; the recognised text goes to standard output in
// the ANSI code page with lines ended by "\r\n" and no line break after the
// last one. Failures print one line on standard error and end with a code of
// OcrCli.h. --timings adds one line on standard error with the milliseconds
// of each step. The engine (ONNX Runtime and the models) is loaded from the
// tool's own folder, so the tool works the same on Windows and under Wine.
// Windows.Media.Ocr.Cli --prepare-models writes the optimised forms of the
// models beside it, as the build does once.
#include <windows.h>
#include <shellapi.h>
#include <psapi.h>

#include <cstdio>
#include <string>

#include "ocr/OcrCli.h"
#include "ocr/OcrEngine.h"
#include "ocr/OcrModels.h"
#include "ocr/OcrPicture.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

void WriteAll(DWORD which, const std::string& bytes) {
  HANDLE out = ::GetStdHandle(which);
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    if (!::WriteFile(out, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr) ||
        written == 0)
      return;
    done += written;
  }
}

int Fail(int code, const std::wstring& message) {
  WriteAll(STD_ERROR_HANDLE, "Windows.Media.Ocr.Cli: " + CodePageFromWide(message, CP_ACP) + "\r\n");
  return code;
}

std::wstring ModuleFolder() {
  const std::wstring path = ModuleFilePath();
  return path.substr(0, path.find_last_of(L'\\'));
}

// The --timings line: milliseconds of each step, then the process's peak
// working set so far in MB.
std::string FormatTimes(const EngineTimes& t, double decode, double output) {
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  const double peakMb =
      GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory) ? memory.PeakWorkingSetSize / 1048576.0 : 0;
  char line[320];
  std::snprintf(line, sizeof line,
                "timings: decode %.1f load %.1f detection-session %.1f recognition-session %.1f detection %.1f "
                "recognition %.1f output %.1f peak-working-set-mb %.1f\r\n",
                decode, t.runtimeLoad, t.detectionSession, t.recognitionSession, t.detection, t.recognition, output,
                peakMb);
  return line;
}

int RecognizeImageFile(const std::wstring& path, bool reportTimes) {
  const auto started = std::chrono::steady_clock::now();
  ColourImage picture;
  std::wstring error;
  const int read = ReadPictureFile(path, &picture, &error);
  if (read != kOcrExitOk) return Fail(read, error);
  const double decode = MillisecondsSince(started);

  // A picture of one colour holds no text: nothing to load the engine for.
  EngineTimes times;
  EngineResult result;
  if (!IsPlainPicture(picture)) {
    Engine engine;
    result = LoadEngine(ModuleFolder(), &engine, &times, WorthOptimisingFully(picture));
    if (result.exitCode == kOcrExitOk) result = RecognizeText(engine, picture, &times);
  }
  if (result.exitCode != kOcrExitOk) return Fail(result.exitCode, result.error);
  const auto writing = std::chrono::steady_clock::now();
  WriteAll(STD_OUTPUT_HANDLE, CodePageFromWide(result.text, CP_ACP));
  if (reportTimes) WriteAll(STD_ERROR_HANDLE, FormatTimes(times, decode, MillisecondsSince(writing)));
  return kOcrExitOk;
}

}  // namespace
int main() {
  // The path may hold characters of any code page: take the wide command line.
  int argc = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv) return Fail(kOcrExitUsage, L"cannot read the command line");
  if (argc == 2 && std::wstring(argv[1]) == L"--prepare-models") {
    ::LocalFree(argv);
    std::wstring error;
    const int code = PrepareOptimisedModels(ModuleFolder(), &error);
    return code == kOcrExitOk ? code : Fail(code, error);
  }
  int next = 1;
  const bool reportTimes = next < argc && std::wstring(argv[next]) == L"--timings";
  if (reportTimes) ++next;
  std::wstring path = next < argc ? argv[next] : L"";
  ::LocalFree(argv);
  if (path.empty()) return Fail(kOcrExitUsage, L"usage: Windows.Media.Ocr.Cli [--timings] IMAGE-FILE");
  return RecognizeImageFile(path, reportTimes);
}
