// snaptext_bench: times the program's own procedures on the screen it runs
// on, and the platform calls they make on their own, and prints one JSON
// object per line (scripts/bench.sh makes the table). Every figure is the
// median and 95th percentile of many runs after a warm-up. The rows call
// the real procedures on the real overlay window: nothing is stubbed but
// the recogniser of the command row, which is a program in this directory
// that exits at once.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "app/MainWindow.h"
#include "app/Startup.h"
#include "platform/Form.h"
#include "tools/bench/BenchDrive.h"
#include "tools/bench/BenchModes.h"

namespace {

const char kUsage[] =
    "usage: snaptext_bench MODE [ARGUMENT]\n"
    "  rows [ROW,...]    the table's rows (all when none is named): floor, move-drawing,\n"
    "                    move-drawing-full, move-selected, open, encode, probe, command,\n"
    "                    runner, ocr (warm, cold and in its own process, with the\n"
    "                    recogniser's steps, peak memory and idle engine's memory)\n"
    "  bare              the platform calls alone that those rows make: screen copy,\n"
    "                    clipboard hand-over, GetDIBits, file write, cmd.exe start,\n"
    "                    window show and hide\n"
    "  check             the kept drawing against the whole composition, pixel for\n"
    "                    pixel over one drag; exits 1 when a step differs\n"
    "  profile           a pointer move's drawing step by step, and one drag of the\n"
    "                    overlay through its input handlers, step by step\n"
    "  command-profile   the capture command's steps one by one\n"
    "  memory            peak working set of one capture (the command's region and a\n"
    "                    line of text)\n"
    "  endurance [N]     N captures (100 when not given), confirmed and cancelled by turns\n"
    "  confirm-to-text [warm|cold|in-process]\n"
    "                    captures of a line of text through the real recogniser, which\n"
    "                    must lie beside this program (scripts/bench.sh sees to it);\n"
    "                    its resident engine warm (the default), started by each\n"
    "                    capture, or none\n";

// "a,b,c" as a set of names.
std::set<std::string> RowNames(const std::string& list) {
  std::set<std::string> rows;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t comma = list.find(',', start);
    rows.insert(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return rows;
}

int RunMode(const std::string& mode, int argc, char** argv) {
  if (mode == "rows") return RowsMode(argc > 2 ? RowNames(argv[2]) : std::set<std::string>());
  if (mode == "bare") return BareMode();
  if (mode == "check") return CheckMode();
  if (mode == "profile") return ProfileMode();
  if (mode == "command-profile") return CommandProfileMode();
  if (mode == "memory") return MemoryMode();
  if (mode == "endurance") return EnduranceMode(argc > 2 ? std::atoi(argv[2]) : 100);
  if (mode == "confirm-to-text") return ConfirmToTextMode(argc > 2 ? argv[2] : "warm");
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  form::Initialize();
  CreateSharedState();
  LoadMainWindow();
  DrainMessages();
  // As during a capture: the main window is out of the way.
  HideMainWindow();
  DrainMessages();

  const int result = RunMode(argc > 1 ? argv[1] : "rows", argc, argv);
  DestroyWindow(mainWindow);
  DrainMessages();
  form::Shutdown();
  return result;
}
