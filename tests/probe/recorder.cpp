// A stand-in recogniser for the UI tests, named Windows.Media.Ocr.Cli.exe
// in a run directory: it adds the argument it was given (as the program's
// argument parsing reads it) to recognizer-calls.txt in the current
// directory, one UTF-8 line per call, and prints what identifies the file it
// was given: "<bytes> bytes, fnv1a <hash>", or "unreadable" when it cannot
// read it. So a test sees both that the recogniser got the saved file's path
// and that what it read is the file the capture saved.
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/Text.h"

int main() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  const std::wstring argument = argv && count >= 2 ? argv[1] : L"";
  if (argv) LocalFree(argv);
  if (std::FILE* calls = _wfopen(L"recognizer-calls.txt", L"ab")) {
    const std::string line = CodePageFromWide(argument, CP_UTF8) + "\n";
    std::fwrite(line.data(), 1, line.size(), calls);
    std::fclose(calls);
  }
  std::FILE* file = _wfopen(argument.c_str(), L"rb");
  if (!file) {
    std::printf("unreadable");
    return 3;
  }
  std::uint32_t hash = 2166136261u;
  unsigned long long size = 0;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file), ++size) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
  std::fclose(file);
  std::printf("%llu bytes, fnv1a %08x", size, static_cast<unsigned>(hash));
  return 0;
}
