#pragma once
// The rules of the resident engine that need no process: which engine a
// call may use (the pipe's name: the user's logon session and the build's
// identity, a digest of the build's files), how long each side waits for the
// other and what a call does when a wait passes, how long an idle engine
// stays, when it ends and when it loads itself afresh.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ByteBuffer.h"

// An idle engine ends after this long without a request, unless the
// command line (--engine-idle SECONDS) or the environment
// (SNAPTEXT_OCR_ENGINE_IDLE=SECONDS) says otherwise; 0 means no resident
// engine: each call recognises in its own process.
constexpr unsigned kDefaultIdleSeconds = 600;
// The longest idle time taken: a week.
constexpr unsigned kMaxIdleSeconds = 7 * 24 * 3600;
constexpr const wchar_t* kIdleEnvironmentName = L"SNAPTEXT_OCR_ENGINE_IDLE";

// Seconds written as decimal digits, at most kMaxIdleSeconds; false for
// anything else (an empty text, a sign, a space, a unit).
bool ParseIdleSeconds(const std::wstring& text, unsigned* seconds);

// The idle time a call uses: the command line's value when one is given
// (commandLine not null), else the environment's when that is valid, else
// the default. False only for an invalid command-line value.
bool ChooseIdleSeconds(const std::wstring* commandLine, const std::wstring* environment, unsigned* seconds);

// --- the build's identity --------------------------------------------------

// A 64-bit digest of bytes handed over in pieces of any size: the same
// bytes give the same digest however they are cut. Not a cryptographic
// one: it tells builds apart, and whoever could make two builds collide
// can write the user's files anyway.
class ContentDigest {
 public:
  void Add(const std::uint8_t* data, size_t size);
  std::uint64_t Value() const;

 private:
  void MixWord(std::uint64_t word);
  std::uint64_t hash_ = 0x9E3779B97F4A7C15ull;
  std::uint64_t length_ = 0;
  std::uint8_t tail_[8] = {};
  size_t tailSize_ = 0;
};

// One of the build's files as its contents identify it.
struct FileDigest {
  std::wstring name;  // the file's name in its folder
  bool present = false;
  std::uint64_t size = 0;
  std::uint64_t digest = 0;  // ContentDigest of its bytes
};

// The build's identity: a digest of the executable's and engine files'
// names, presence, sizes and contents, and of nothing else: two copies of
// the same files are one build wherever they are, and any two builds that
// differ in a byte are two.
std::uint64_t BuildIdentity(const std::vector<FileDigest>& files);

// What a file is now, read without reading its contents: its size and
// times. Any write moves the change time, which no plain call sets back
// (under Wine none at all: it is the Unix ctime), and a file put in place
// of another brings its own.
struct FileStamp {
  std::wstring name;
  bool present = false;
  std::uint64_t size = 0;
  std::uint64_t writeTime = 0;   // FILETIME as one number
  std::uint64_t changeTime = 0;  // the same
};

// The key under which the identity of the build at that executable path
// (spelled exactly as given, case and all) is remembered while its files'
// stamps stay as they are: any change of a stamp or of the path's spelling
// gives another key.
std::uint64_t StampsKey(const std::wstring& executablePath, const std::vector<FileStamp>& stamps);

// Sixteen lower-case hexadecimal digits: the names of a build's folder of
// copies and of the engine's objects. ParseHex16 takes exactly that form.
std::wstring Hex16(std::uint64_t value);
bool ParseHex16(const std::wstring& text, std::uint64_t* value);

// The names an engine goes by, from the logon session's id and the build's
// identity: the pipe it answers on, and its named objects in the session's
// own namespace (the single-engine mutex, the stop event), each name ending
// in its kind.
std::wstring EnginePipeName(std::uint64_t logonSession, std::uint64_t identity);
std::wstring EngineObjectName(std::uint64_t logonSession, std::uint64_t identity, const wchar_t* kind);

// --- a request's course ----------------------------------------------------

// Connections an engine serves at once, each on a pipe instance and a
// thread of its own; a caller beyond them waits for one to be free.
constexpr unsigned kEngineInstances = 4;
// How long a connection has to send its request before the engine drops
// it: a caller sends it at once (within milliseconds, even under load), so
// connections that say nothing hold an instance no longer than this.
constexpr unsigned kRequestWaitMs = 2000;
// How long a call waits, in all, for a free instance while all are busy.
constexpr unsigned kBusyWaitMs = 10000;
// How long a call that started an engine waits for its pipe.
constexpr unsigned kEngineStartWaitMs = 10000;

// The picture's size in pixels from the first bytes of its file (a BMP's
// headers: kPictureHeaderBytes are enough for any of them); 0 when they are
// not a BMP's.
constexpr size_t kPictureHeaderBytes = 14 + 124;
std::uint64_t PicturePixels(const ByteBuffer& header);

// Where a call's request stands: sent, queued behind other callers'
// pictures (the engine said so, and how long they may take), or started
// (the engine is at work on it).
enum class CallPhase { kSent, kQueued, kStarted };

// An engine's thread replies to a request as soon as it has read it: under
// Wine on a loaded machine within a few hundred milliseconds.
constexpr unsigned kFirstReplyWaitMs = 5000;
// A started picture: a 3840x2160 page (8.3 million pixels) took 30-57 s in
// an engine on a loaded machine, its load and fully optimised models
// included; twice that with room for the load of a cold engine.
constexpr unsigned kStartedBaseWaitMs = 15000;
constexpr unsigned kStartedWaitMsPerMegapixel = 12000;
// The most a queued request waits for the pictures ahead of it.
constexpr unsigned kMaxQueuedWaitMs = 30 * 60 * 1000;

// The most the pictures ahead of a queued request may take, as the engine
// tells it: each picture its started wait (ReplyWaitMs), the one being
// read less the time it has had.
unsigned QueuedWaitMs(const std::vector<std::uint64_t>& aheadPixels, std::uint64_t currentElapsedMs);

// How long a call waits in a phase for the engine's next word, for a
// picture of that many pixels. Sent: an engine that is alive replies at
// once, queued or started. Queued: what the engine said the pictures ahead
// may take (aheadMs, at most kMaxQueuedWaitMs), and a reply's time. Started:
// the picture's own time, with room for a loaded machine. A wait that
// passes is what counts as hung: the call ends the engine (its own, checked)
// before it recognises in its own process, so that the picture is not read
// twice at once and no later call waits for that engine again.
unsigned ReplyWaitMs(CallPhase phase, std::uint64_t pixels, std::uint32_t aheadMs = 0);

// --- the engine's life ----------------------------------------------------

// Why an engine ends, or kStay.
enum class EngineEnd { kStay, kStopAsked, kFilesChanged, kIdle };

struct EngineState {
  int activeRequests = 0;            // requests read and not yet answered
  std::uint64_t lastActivityMs = 0;  // when the last request ended (or the engine started)
  bool filesChanged = false;         // the build's files are no longer the engine's
  bool stopAsked = false;
};

// Never while a request is being answered; otherwise a stop asked for,
// changed files, or idleSeconds (not 0) since the last activity. A
// connection that has sent no request is not one being answered.
EngineEnd EngineShouldEnd(const EngineState& state, std::uint64_t nowMs, unsigned idleSeconds);

// The most an idle engine holds in its working set: the goal of 120 MB
// with a margin of 10.
constexpr std::uint64_t kIdleWorkingSetBytes = 110ull << 20;
// The least a reload must give back to be worth its time: measured under
// Wine, a fully optimised engine holds 88 MB right after its load and
// 114-116 MB after a 1920x1080 page, so a reload gives back 26 MB; one
// that would give back less than this only costs the next call.
constexpr std::uint64_t kMinReloadGainBytes = 8ull << 20;

// Whether an engine that has just answered a request loads itself afresh:
// its working set is above the bound, and a reload gives back enough of it
// (what it holds beyond what it held right after its last reload: the
// runtime's arenas; connections' threads and the like stay). Before any
// reload (workingSetAfterLoad 0) what one gives back is not known, and
// the bound alone decides.
bool ShouldReload(std::uint64_t workingSet, std::uint64_t workingSetAfterLoad);
