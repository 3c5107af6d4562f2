// The engine's messages as bytes. Integers are little-endian, times IEEE
// doubles in little-endian order, texts UTF-16LE without a terminator.
//
// Request:  "SOQ1", the path's byte count (u32), the path.
// Progress: "SOP1", the step (u32, an EngineProgress), the milliseconds the
//           pictures ahead may take (u32; 0 once started).
// Answer:   "SOA1", the exit code (u32), the text's byte count (u32), six
//           times (f64), the text.
#include "ocr/OcrPipeFrame.h"

#include <cstring>

#include "ocr/OcrCli.h"
#include "platform/LittleEndian.h"

namespace {

// Each message starts with four ASCII bytes naming its kind and version; the first two are shared,
// so the third byte tells the kinds apart.
constexpr std::uint8_t kRequestMagic[4] = {'S', 'O', 'Q', '1'};
constexpr std::uint8_t kAnswerMagic[4] = {'S', 'O', 'A', '1'};
constexpr std::uint8_t kProgressMagic[4] = {'S', 'O', 'P', '1'};

// True when the bytes begin as the magic does, as far as they go.
bool StartsAs(const std::uint8_t* data, size_t size, const std::uint8_t magic[4]) {
  // Only the bytes received so far are compared, so a frame still arriving is not refused early;
  // callers return before this on zero bytes.
  return std::memcmp(data, magic, size < 4 ? size : 4) == 0;
}

void PutDouble(std::uint8_t* at, double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  // The low 32 bits go first, so with little-endian words the double's eight bytes come out in
  // little-endian order on any host.
  PutLe32(at, static_cast<std::uint32_t>(bits));
  PutLe32(at + 4, static_cast<std::uint32_t>(bits >> 32));
}

double GetDouble(const std::uint8_t* at) {
  const std::uint64_t bits = GetLe32(at) | (static_cast<std::uint64_t>(GetLe32(at + 4)) << 32);
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void AppendUtf16(ByteBuffer& to, const std::wstring& text) {
  for (wchar_t c : text) {
    // Each UTF-16 unit is written low byte first; surrogate pairs pass as their two units
    // unchanged.
    to.push_back(static_cast<std::uint8_t>(c & 0xFF));
    to.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
  }
}

std::wstring ReadUtf16(const std::uint8_t* at, size_t bytes) {
  // A trailing odd byte would be dropped; both parsers refuse odd counts before calling this.
  std::wstring text(bytes / 2, L'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<wchar_t>(at[2 * i] | (at[2 * i + 1] << 8));
  return text;
}

// Any value outside these six exit codes makes an answer malformed, so the caller never receives
// an unknown code.
bool IsExitCode(std::uint32_t code) {
  switch (code) {
    case kOcrExitOk:
    case kOcrExitUsage:
    case kOcrExitUnreadable:
    case kOcrExitUndecodable:
    case kOcrExitEngineMissing:
    case kOcrExitEngineFailed:
      return true;
    default:
      return false;
  }
}

}  // namespace

ByteBuffer EncodeRequest(const std::wstring& path) {
  // A path the parser would refuse (empty, longer than kMaxRequestPathUnits, or holding a NUL)
  // yields an empty buffer instead of a frame.
  if (path.empty() || path.size() > kMaxRequestPathUnits || path.find(L'\0') != std::wstring::npos)
    return ByteBuffer();
  ByteBuffer bytes(kRequestHeaderBytes, 0);
  std::memcpy(bytes.data(), kRequestMagic, 4);
  // The count is in bytes, two per unit: the eight-unit path C:\a.bmp gives 16.
  PutLe32(bytes.data() + 4, static_cast<std::uint32_t>(path.size() * 2));
  AppendUtf16(bytes, path);
  return bytes;
}

RequestFrame ParseRequest(const std::uint8_t* data, size_t size) {
  RequestFrame frame;
  if (size == 0) return frame;
  // The magic is checked as soon as it is there, so a stranger's bytes are
  // refused without waiting for more of them.
  if (!StartsAs(data, size, kRequestMagic)) {
    frame.status = FrameStatus::kMalformed;
    return frame;
  }
  // Too few bytes for the header: the frame comes back with its status untouched, as when nothing
  // was received.
  if (size < kRequestHeaderBytes) return frame;
  const std::uint32_t pathBytes = GetLe32(data + 4);
  // The size limit is checked before the other header rules, so an over-long count is reported as
  // oversized, and frameBytes below cannot overflow.
  if (pathBytes > kMaxRequestPathUnits * 2) {
    frame.status = FrameStatus::kOversized;
    return frame;
  }
  if (pathBytes == 0 || pathBytes % 2 != 0) {
    frame.status = FrameStatus::kMalformed;
    return frame;
  }
  // frameBytes is set before the completeness test, so a partial frame already tells the reader
  // how many bytes to wait for.
  frame.frameBytes = kRequestHeaderBytes + pathBytes;
  if (size < frame.frameBytes) return frame;
  std::wstring path = ReadUtf16(data + kRequestHeaderBytes, pathBytes);
  if (size > frame.frameBytes || path.find(L'\0') != std::wstring::npos) {
    frame.status = FrameStatus::kMalformed;
    return frame;
  }
  frame.status = FrameStatus::kComplete;
  frame.path = std::move(path);
  return frame;
}

ByteBuffer EncodeAnswer(const EngineAnswer& answer) {
  // A text over kMaxAnswerTextUnits gives an empty buffer rather than a frame the parser would
  // call oversized.
  if (answer.text.size() > kMaxAnswerTextUnits) return ByteBuffer();
  ByteBuffer bytes(kAnswerHeaderBytes, 0);
  std::memcpy(bytes.data(), kAnswerMagic, 4);
  PutLe32(bytes.data() + 4, static_cast<std::uint32_t>(answer.exitCode));
  PutLe32(bytes.data() + 8, static_cast<std::uint32_t>(answer.text.size() * 2));
  const double times[6] = {answer.times.decode,           answer.times.runtimeLoad,
                           answer.times.detectionSession, answer.times.recognitionSession,
                           answer.times.detection,        answer.times.recognition};
  // Times sit at offsets 12 to 59, eight bytes each, in the order ParseAnswer reads them back.
  for (int i = 0; i < 6; ++i) PutDouble(bytes.data() + 12 + 8 * i, times[i]);
  AppendUtf16(bytes, answer.text);
  return bytes;
}

AnswerFrame ParseAnswer(const std::uint8_t* data, size_t size) {
  AnswerFrame frame;
  if (size == 0) return frame;
  if (!StartsAs(data, size, kAnswerMagic)) {
    frame.status = FrameStatus::kMalformed;
    return frame;
  }
  if (size < kAnswerHeaderBytes) return frame;
  const std::uint32_t exitCode = GetLe32(data + 4);
  const std::uint32_t textBytes = GetLe32(data + 8);
  if (textBytes > kMaxAnswerTextUnits * 2) {
    frame.status = FrameStatus::kOversized;
    return frame;
  }
  // A failing answer must carry its message; only success may come with no text.
  if (!IsExitCode(exitCode) || textBytes % 2 != 0 || (exitCode != kOcrExitOk && textBytes == 0)) {
    frame.status = FrameStatus::kMalformed;
    return frame;
  }
  frame.frameBytes = kAnswerHeaderBytes + textBytes;
  if (size < frame.frameBytes) return frame;
  if (size > frame.frameBytes) {
    frame.status = FrameStatus::kMalformed;
    return frame;
  }
  EngineAnswer& answer = frame.answer;
  answer.exitCode = static_cast<int>(exitCode);
  double* times[6] = {&answer.times.decode,           &answer.times.runtimeLoad,
                      &answer.times.detectionSession, &answer.times.recognitionSession,
                      &answer.times.detection,        &answer.times.recognition};
  // NaN fails the check below, since every comparison with it is false.
  for (int i = 0; i < 6; ++i) {
    *times[i] = GetDouble(data + 12 + 8 * i);
    // A time is a finite count of milliseconds, never negative.
    if (!(*times[i] >= 0 && *times[i] < 1e9)) {
      frame.status = FrameStatus::kMalformed;
      return frame;
    }
  }
  answer.text = ReadUtf16(data + kAnswerHeaderBytes, textBytes);
  if (answer.text.find(L'\0') != std::wstring::npos) {
    frame.status = FrameStatus::kMalformed;
    return frame;
  }
  frame.status = FrameStatus::kComplete;
  return frame;
}

ByteBuffer EncodeProgress(EngineProgress progress, std::uint32_t aheadMs) {
  ByteBuffer bytes(kProgressBytes, 0);
  std::memcpy(bytes.data(), kProgressMagic, 4);
  PutLe32(bytes.data() + 4, static_cast<std::uint32_t>(progress));
  // Only a queued step carries the wait; a started step always sends zero, which ParseReply
  // requires.
  PutLe32(bytes.data() + 8, progress == EngineProgress::kQueued ? aheadMs : 0);
  return bytes;
}

ReplyFrame ParseReply(const std::uint8_t* data, size_t size) {
  ReplyFrame frame;
  if (size == 0) return frame;
  // One or two bytes (S or SO) may begin either kind of reply, so nothing is decided until a third
  // arrives.
  if (size < 4 && StartsAs(data, size, kProgressMagic) && StartsAs(data, size, kAnswerMagic)) return frame;
  // Anything not a progress message is parsed as an answer, which refuses a wrong magic itself.
  if (!StartsAs(data, size, kProgressMagic)) {
    const AnswerFrame answer = ParseAnswer(data, size);
    frame.status = answer.status;
    frame.frameBytes = answer.frameBytes;
    frame.answer = answer.answer;
    return frame;
  }
  if (size < kProgressBytes) return frame;
  const std::uint32_t step = GetLe32(data + 4);
  const std::uint32_t aheadMs = GetLe32(data + 8);
  const bool queued = step == static_cast<std::uint32_t>(EngineProgress::kQueued);
  // A started step with a nonzero wait, or any other step number, is malformed.
  const bool started = step == static_cast<std::uint32_t>(EngineProgress::kStarted) && aheadMs == 0;
  if (size > kProgressBytes || !(queued || started)) {
    frame.status = FrameStatus::kMalformed;
    return frame;
  }
  frame.status = FrameStatus::kComplete;
  frame.isProgress = true;
  frame.progress = static_cast<EngineProgress>(step);
  frame.aheadMs = aheadMs;
  return frame;
}
