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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/Raii.h"
#include "platform/Text.h"
#include "tools/recognizer/OcrCli.h"
#include "tools/recognizer/OcrEngine.h"
#include "tools/recognizer/OcrImage.h"
#include "tools/recognizer/OcrText.h"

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

double Milliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

int Fail(int code, const std::wstring& message) {
  WriteAll(STD_ERROR_HANDLE, "Windows.Media.Ocr.Cli: " + CodePageFromWide(message, CP_ACP) + "\r\n");
  return code;
}

// The whole file, or false with the system's error code.
bool ReadWholeFile(const std::wstring& path, ByteBuffer* bytes, DWORD* error) {
  raii::Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    *error = ::GetLastError();
    return false;
  }
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.Get(), &size)) {
    *error = ::GetLastError();
    return false;
  }
  if (static_cast<unsigned long long>(size.QuadPart) > kMaxImageFileBytes) {
    *error = ERROR_FILE_TOO_LARGE;
    return false;
  }
  bytes->assign(static_cast<size_t>(size.QuadPart), 0);
  size_t done = 0;
  while (done < bytes->size()) {
    DWORD got = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes->size() - done, 1 << 24));
    if (!::ReadFile(file.Get(), bytes->data() + done, chunk, &got, nullptr)) {
      *error = ::GetLastError();
      return false;
    }
    if (got == 0) break;
    done += got;
  }
  bytes->resize(done);
  return true;
}

std::wstring ModuleFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0) return std::wstring();
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L'\\'));
}

// The --timings line: milliseconds of each step, then the process's peak
// working set so far in MB (the engine released by then).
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
  ByteBuffer file;
  DWORD error = 0;
  if (!ReadWholeFile(path, &file, &error))
    return Fail(kOcrExitUnreadable, L"cannot read \"" + path + L"\" (system error " + std::to_wstring(error) + L")");
  DecodedBmp decoded = DecodeBmp(file);
  if (!decoded.error.empty())
    return Fail(kOcrExitUndecodable, L"cannot decode \"" + path + L"\": " + WideFromUtf8(decoded.error));
  ByteBuffer().swap(file);
  const double decode = Milliseconds(started);

  // A picture of one colour holds no text: nothing to load the engine for.
  EngineTimes times;
  EngineResult result;
  if (!IsPlainPicture(decoded.image)) result = RecognizePicture(decoded.image, ModuleFolder(), &times);
  if (result.exitCode != kOcrExitOk) return Fail(result.exitCode, result.error);
  const auto writing = std::chrono::steady_clock::now();
  WriteAll(STD_OUTPUT_HANDLE, CodePageFromWide(result.text, CP_ACP));
  if (reportTimes) WriteAll(STD_ERROR_HANDLE, FormatTimes(times, decode, Milliseconds(writing)));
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
