#pragma once
// The messages between a call of the recogniser and its resident engine,
// as bytes: one request (the picture's path); then from the engine, the
// progress of the request (queued behind another caller's picture, started
// on this one) and one answer (the exit code, the text or the failure's
// message, the steps' times). All are bounded,
// begin with a fixed header that says how long the rest is, and are read
// exactly that long: a reader asks ParseRequest or ParseAnswer how many
// bytes the whole message has, reads that many and no more, and never
// trusts a length it has not checked against the bound first.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ByteBuffer.h"

// The longest path a request carries, in UTF-16 units: the longest path
// the system's file calls take.
constexpr size_t kMaxRequestPathUnits = 32767;
// The longest text or message an answer carries, in UTF-16 units.
constexpr size_t kMaxAnswerTextUnits = 8u << 20;

// The fixed part of each message: the bytes to read before its length is
// known. A progress message is all fixed part; the engine's messages all
// begin with at least kProgressBytes.
constexpr size_t kRequestHeaderBytes = 8;
constexpr size_t kAnswerHeaderBytes = 60;
constexpr size_t kProgressBytes = 12;

enum class FrameStatus {
  kComplete,   // a whole message, exactly
  kNeedMore,   // a prefix of one; frameBytes says how long the whole is (as far as known)
  kMalformed,  // not a message of this kind, a length that cannot be, bytes beyond its end
  kOversized,  // a length beyond the bound
};

// The steps' milliseconds, for the --timings line of the call.
struct AnswerTimes {
  double decode = 0;
  double runtimeLoad = 0;
  double detectionSession = 0;
  double recognitionSession = 0;
  double detection = 0;
  double recognition = 0;
};

struct EngineAnswer {
  int exitCode = 0;    // an OcrExitCode
  std::wstring text;   // the text when exitCode is kOcrExitOk, the failure's message otherwise
  AnswerTimes times;
};

struct RequestFrame {
  FrameStatus status = FrameStatus::kNeedMore;
  size_t frameBytes = kRequestHeaderBytes;
  std::wstring path;  // when complete
};

struct AnswerFrame {
  FrameStatus status = FrameStatus::kNeedMore;
  size_t frameBytes = kAnswerHeaderBytes;
  EngineAnswer answer;  // when complete
};

// What the engine says of a request before it answers it.
enum class EngineProgress : std::uint32_t {
  kQueued = 1,   // it waits for another caller's picture to be done
  kStarted = 2,  // it is at work on this one
};

// One message from the engine: progress or the answer.
struct ReplyFrame {
  FrameStatus status = FrameStatus::kNeedMore;
  size_t frameBytes = kProgressBytes;  // as far as known
  bool isProgress = false;             // when complete: progress, else the answer
  EngineProgress progress = EngineProgress::kQueued;
  std::uint32_t aheadMs = 0;  // queued: the most the pictures ahead may take (QueuedWaitMs)
  EngineAnswer answer;
};

// The request for a path; empty when the path is empty, longer than
// kMaxRequestPathUnits or holds a zero unit.
ByteBuffer EncodeRequest(const std::wstring& path);
RequestFrame ParseRequest(const std::uint8_t* data, size_t size);

// The answer; empty when its text is longer than kMaxAnswerTextUnits.
ByteBuffer EncodeAnswer(const EngineAnswer& answer);
// Besides the framing, an answer must make sense: an exit code the
// recogniser has, a message for a failure and no text with it.
AnswerFrame ParseAnswer(const std::uint8_t* data, size_t size);

// Progress; aheadMs for a queued request only (0 with kStarted).
ByteBuffer EncodeProgress(EngineProgress progress, std::uint32_t aheadMs = 0);
// Either message, told apart by its first four bytes; an answer is parsed
// as ParseAnswer does.
ReplyFrame ParseReply(const std::uint8_t* data, size_t size);
