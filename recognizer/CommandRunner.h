#pragma once
// Runs one console command through the command interpreter, hidden, and
// hands back what it wrote to standard output and standard error.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ByteBuffer.h"

// How long a command may run before it is ended with everything it started.
constexpr DWORD kDefaultTimeoutMs = 60000;

// How a command's run ended.
enum class CommandEnd {
  kEnded,       // the process ended by itself
  kNotStarted,  // no process: the pipe or the process could not be made
  kTimedOut,    // ended by the runner at the time-out, with what it started
};

struct CommandOutcome {
  CommandEnd end = CommandEnd::kNotStarted;
  DWORD error = 0;    // the system's error code when it was not started
  ByteBuffer output;  // everything it wrote, as it came
};

// Runs the command (UTF-16LE with its terminator) through the interpreter, as
// RunCommandCaptured does, and tells how it ended. Nothing is started while
// the current directory is one a process cannot start in (see Paths.h).
CommandOutcome RunCommand(const ByteBuffer& commandWide, DWORD timeoutMs = kDefaultTimeoutMs);

// The argument written so that the interpreter hands it on unchanged and the
// program's argument parsing (CommandLineToArgvW, the C runtime's) reads it as
// one argument: in double quotes, with every "%" outside them, since the
// interpreter expands %NAME% even inside quotes and has no escape for "%"
// there: "C:\a %OS% b" becomes "C:\a "%"OS"%" b". After each "%" a quote
// opens again, so every name the interpreter may look up between two "%"
// begins with a quote, which no variable's name does. Backslashes before a
// closing quote are doubled, as the argument parsing takes "\"" for a quote.
std::wstring QuoteForInterpreter(const std::wstring& argument);

// The same on the byte level: commandWide is UTF-16LE with its terminator;
// the result is the output followed by one zero byte, or empty.
ByteBuffer RunCommandCaptured(const ByteBuffer& commandWide, DWORD timeoutMs = kDefaultTimeoutMs);

// 1 Win32s, 2 the 9x family, 3 the NT family, 0 anything else.
int OsTypeFromPlatformId(DWORD platformId);
// OsTypeFromPlatformId of the running system (GetVersionExA).
int CurrentOsType();
// "cmd.exe /c " for the NT family (type above 2), "command.com /c " otherwise.
std::string InterpreterPrefix(int osType);

// The prefix, then all of commandWide, then zero bytes up to 520 bytes behind
// the prefix: 520 - n zero bytes where n is the byte count of commandWide,
// none when that is not positive.
ByteBuffer BuildCommandLine(const ByteBuffer& prefixWide, const ByteBuffer& commandWide);

// What the poll loop asks of a started child. The real one is the pipe's
// read end and the process; tests hand in their own.
struct ChildOutputSource {
  std::function<DWORD()> peekWaiting;                    // bytes waiting; 0 when the peek fails
  std::function<DWORD(std::uint8_t*, DWORD)> read;       // reads up to n bytes, gives the count read
  std::function<bool()> hasEnded;                        // the process has ended
  std::function<void()> endChild;                        // ends it and everything it started
  std::function<std::uint64_t()> nowMs;                  // a millisecond clock
  std::function<void()> pause;                           // the 1 ms sleep between passes
};

// Polls until the child has ended, reading only what is waiting; drains the
// pipe once the child has ended; past timeoutMs ends the child, keeps what
// was read and sets *timedOut when it is given.
ByteBuffer CollectChildOutput(const ChildOutputSource& child, DWORD timeoutMs, bool* timedOut = nullptr);
