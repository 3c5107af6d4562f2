// Windows.Media.Ocr.Cli: prints the text in a BMP image.
//
// Usage: Windows.Media.Ocr.Cli [--timings] [--engine-idle SECONDS] IMAGE-FILE.
// The file is read whatever its extension says; the recognised text goes to
// standard output in the ANSI code page with lines ended by "\r\n" and no
// line break after the last one. Failures print one line on standard error
// and end with a code of OcrCli.h. --timings adds one line on standard error
// with the milliseconds of each step. The engine (ONNX Runtime and the
// models) is loaded from the tool's own folder, so the tool works the same on
// Windows and under Wine.
//
// The engine stays loaded between calls in a resident engine, the same
// program started by a call in the engine mode (--engine, OcrResident.h);
// a call hands it the path and prints its answer, and recognises in its own
// process whenever the engine cannot answer. The engine ends after
// SECONDS without a request (--engine-idle, or SNAPTEXT_OCR_ENGINE_IDLE;
// 600 by default); 0 keeps every call in its own process.
// Windows.Media.Ocr.Cli --stop-engine ends the engine of this build, and
// says in one line on standard error when it could not (exit code 1).
// Windows.Media.Ocr.Cli --prepare-models writes the optimised forms of the
// models beside it, as the build does once.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>

#include "ocr/OcrCli.h"
#include "ocr/OcrEngine.h"
#include "ocr/OcrModels.h"
#include "ocr/OcrRequest.h"
#include "ocr/OcrResident.h"
#include "ocr/OcrResidentRules.h"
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
std::string FormatTimes(const AnswerTimes& t, double output) {
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  const double peakMb =
      GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory) ? memory.PeakWorkingSetSize / 1048576.0 : 0;
  char line[320];
  std::snprintf(line, sizeof line,
                "timings: decode %.1f load %.1f detection-session %.1f recognition-session %.1f detection %.1f "
                "recognition %.1f output %.1f peak-working-set-mb %.1f\r\n",
                t.decode, t.runtimeLoad, t.detectionSession, t.recognitionSession, t.detection, t.recognition, output,
                peakMb);
  return line;
}

int RecognizeImageFile(const std::wstring& path, bool reportTimes, unsigned idleSeconds) {
  EngineAnswer answer;
  if (idleSeconds == 0 || !AskResidentEngine(ModuleFilePath(), path, idleSeconds, &answer)) {
    EngineHolder holder;
    holder.folder = ModuleFolder();
    answer = RecognizePictureFile(path, &holder);
  }
  if (answer.exitCode != kOcrExitOk) return Fail(answer.exitCode, answer.text);
  const auto writing = std::chrono::steady_clock::now();
  WriteAll(STD_OUTPUT_HANDLE, CodePageFromWide(answer.text, CP_ACP));
  if (reportTimes) WriteAll(STD_ERROR_HANDLE, FormatTimes(answer.times, MillisecondsSince(writing)));
  return kOcrExitOk;
}

std::wstring EnvironmentValue(const wchar_t* name, bool* present) {
  const DWORD units = GetEnvironmentVariableW(name, nullptr, 0);
  *present = units > 0;
  if (!*present) return std::wstring();
  std::wstring value(units, L'\0');
  value.resize(GetEnvironmentVariableW(name, &value[0], units));
  return value;
}

}  // namespace
// The path may hold characters of any code page: the wide command line, as
// the C runtime splits it (the rules of CommandLineToArgvW for every
// argument after the program's name; shell32, which has that function,
// costs a call about 40 ms of loading under Wine).
int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wstring(argv[1]) == L"--prepare-models") {
    std::wstring error;
    const int code = PrepareOptimisedModels(ModuleFolder(), &error);
    return code == kOcrExitOk ? code : Fail(code, error);
  }
  if (argc == 2 && std::wstring(argv[1]) == L"--stop-engine") {
    std::wstring error;
    const int code = StopResidentEngine(ModuleFilePath(), &error);
    return code == 0 ? 0 : Fail(code, error);
  }
  int next = 1;
  const bool engineMode = next < argc && std::wstring(argv[next]) == L"--engine";
  if (engineMode) ++next;
  const bool reportTimes = !engineMode && next < argc && std::wstring(argv[next]) == L"--timings";
  if (reportTimes) ++next;
  std::wstring idleArgument;
  const bool idleGiven = next + 1 < argc && std::wstring(argv[next]) == L"--engine-idle";
  if (idleGiven) {
    idleArgument = argv[next + 1];
    next += 2;
  }
  std::wstring path = next < argc ? argv[next] : L"";
  bool environmentGiven = false;
  const std::wstring environment = EnvironmentValue(kIdleEnvironmentName, &environmentGiven);
  unsigned idleSeconds = 0;
  if (!ChooseIdleSeconds(idleGiven ? &idleArgument : nullptr, environmentGiven ? &environment : nullptr,
                         &idleSeconds))
    return Fail(kOcrExitUsage, L"--engine-idle takes a number of seconds, 0 to " + std::to_wstring(kMaxIdleSeconds));
  // The engine mode runs in the build's copies, and watches the original
  // executable named last.
  if (engineMode) return path.empty() ? kOcrExitUsage : RunResidentEngine(idleSeconds, path);
  if (path.empty()) return Fail(kOcrExitUsage, L"usage: Windows.Media.Ocr.Cli [--timings] IMAGE-FILE");
  return RecognizeImageFile(path, reportTimes, idleSeconds);
}
