#pragma once
// The benchmark's modes, one per way of measuring; main (Bench.cpp) picks
// one from the command line. Each prints its figures as JSON lines and
// answers the process's exit code.
#include <set>
#include <string>

// BenchRows.cpp: the rows of the table, each the median of many runs of the
// program's own procedures (an empty set is every row).
int RowsMode(const std::set<std::string>& rows);
// BenchRows.cpp: captures of a line of text through the real recogniser,
// its resident engine warm ("warm"), started by each capture ("cold"), or
// none ("in-process").
int ConfirmToTextMode(const std::string& way);
// BenchBare.cpp: the platform calls alone that the program's steps make.
int BareMode();
// BenchProfiles.cpp: a pointer move's drawing and the capture command,
// each step timed on its own.
int ProfileMode();
int CommandProfileMode();
// BenchCheck.cpp: the kept drawing against the whole composition, pixel
// for pixel over one drag.
int CheckMode();
// BenchEndurance.cpp: the peak working set of one capture, and many
// captures in a row with the process's resources after some of them.
int MemoryMode();
int EnduranceMode(int count);
