#pragma once
// The rules of the resident engine that need no process: which engine a
// call may use (the pipe's name: the user's logon session and the build's
// identity), how long an idle engine stays, when it ends.
#include <cstdint>
#include <string>
#include <vector>

// An idle engine ends after this long without a request, unless the
// command line (--engine-idle SECONDS) or the environment
// (SNAPTEXT_OCR_ENGINE_IDLE=SECONDS) says otherwise; 0 means no resident
// engine: each call recognises in its own process.
constexpr unsigned kDefaultIdleSeconds = 600;
// The longest idle time taken: a week.
constexpr unsigned kMaxIdleSeconds = 7 * 24 * 3600;
constexpr const wchar_t* kIdleEnvironmentName = L"SNAPTEXT_OCR_ENGINE_IDLE";
// The most an idle engine holds in its working set.
constexpr unsigned long long kIdleWorkingSetBytes = 120ull << 20;
// How long a call waits for the engine's answer (its start included) before
// it recognises in its own process instead.
constexpr unsigned kEngineAnswerTimeoutMs = 30000;

// Seconds written as decimal digits, at most kMaxIdleSeconds; false for
// anything else (an empty text, a sign, a space, a unit).
bool ParseIdleSeconds(const std::wstring& text, unsigned* seconds);

// The idle time a call uses: the command line's value when one is given
// (commandLine not null), else the environment's when that is valid, else
// the default. False only for an invalid command-line value.
bool ChooseIdleSeconds(const std::wstring* commandLine, const std::wstring* environment, unsigned* seconds);

// What makes an engine file the one an engine was started with: its name,
// and its size and time of last write (absent files count too, so that one
// appearing changes the build).
struct FileStamp {
  std::wstring name;
  bool present = false;
  std::uint64_t size = 0;
  std::uint64_t writeTime = 0;  // FILETIME as one number
};

// The build's identity: a 64-bit digest (FNV-1a) of the executable's path
// (case folded: one engine per installed copy) and the stamps of the
// executable and its engine files.
std::uint64_t BuildIdentity(const std::wstring& executablePath, const std::vector<FileStamp>& stamps);

// The names an engine goes by, from the logon session's id and the build's
// identity: the pipe it answers on, and its named objects in the session's
// own namespace (the single-engine mutex, the stop event), each name ending
// in its kind.
std::wstring EnginePipeName(std::uint64_t logonSession, std::uint64_t identity);
std::wstring EngineObjectName(std::uint64_t logonSession, std::uint64_t identity, const wchar_t* kind);

// Why an engine ends, or kStay.
enum class EngineEnd { kStay, kStopAsked, kFilesChanged, kIdle };

struct EngineState {
  int activeRequests = 0;         // requests accepted and not yet answered
  std::uint64_t lastActivityMs = 0;  // when the last request ended (or the engine started)
  bool filesChanged = false;      // the build's identity is no longer the engine's
  bool stopAsked = false;
};

// Never while a request is being answered; otherwise a stop asked for,
// changed files, or idleSeconds (not 0) since the last activity.
EngineEnd EngineShouldEnd(const EngineState& state, std::uint64_t nowMs, unsigned idleSeconds);
