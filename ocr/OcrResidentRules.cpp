// The resident engine's rules, as plain functions.
#include "ocr/OcrResidentRules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/BmpLayout.h"

namespace {

// These are the 64-bit FNV-1a offset basis and prime. Each byte is xored in before the multiply,
// so the order of the bytes changes the hash.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// FNV-1a over the bytes of small values: names and the fields of records.
void Mix(std::uint64_t* hash, std::uint64_t value, int bytes) {
  // Only the low `bytes` bytes of value go in, least significant first. A size, for example, is
  // mixed as 4 bytes.
  for (int i = 0; i < bytes; ++i) {
    *hash ^= (value >> (8 * i)) & 0xFF;
    *hash *= kFnvPrime;
  }
}

void MixText(std::uint64_t* hash, const std::wstring& text) {
  // The length goes in before the characters, so fields mixed one after another can't run
  // together: "ab" then "c" hashes unlike "a" then "bc".
  Mix(hash, text.size(), 4);
  for (wchar_t c : text) Mix(hash, static_cast<std::uint16_t>(c), 2);
}

// Both numbers are always 16 hex digits. The pipe's name and the objects' names share this base.
std::wstring BaseName(std::uint64_t logonSession, std::uint64_t identity) {
  return L"SnapText.Ocr." + Hex16(logonSession) + L"." + Hex16(identity);
}

// The shift of 64 - bits needs bits in 1..63. Every caller passes 31.
std::uint64_t RotateLeft(std::uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

// The words of the file digest: two odd constants with well spread bits
// (those of xxHash64) and murmur3's finaliser.
constexpr std::uint64_t kWordMultiplier = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kStepMultiplier = 0xC2B2AE3D27D4EB4Full;

std::uint64_t Finalise(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

std::uint64_t LittleEndianWord(const std::uint8_t* bytes, size_t count) {
  std::uint64_t word = 0;
  for (size_t i = 0; i < count; ++i) word |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  return word;
}

}  // namespace

// At most 10 digits keep the value below 10^10, so the unsigned long long can't overflow before it
// is compared with the week.
bool ParseIdleSeconds(const std::wstring& text, unsigned* seconds) {
  if (text.empty() || text.size() > 10) return false;
  unsigned long long value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + static_cast<unsigned>(c - L'0');
  }
  if (value > kMaxIdleSeconds) return false;
  *seconds = static_cast<unsigned>(value);
  return true;
}

// A command-line value decides alone, valid or not. An invalid environment value falls back to the
// default without failing.
bool ChooseIdleSeconds(const std::wstring* commandLine, const std::wstring* environment, unsigned* seconds) {
  if (commandLine) return ParseIdleSeconds(*commandLine, seconds);
  if (environment && ParseIdleSeconds(*environment, seconds)) return true;
  *seconds = kDefaultIdleSeconds;
  return true;
}

void ContentDigest::MixWord(std::uint64_t word) {
  hash_ = RotateLeft(hash_ ^ (word * kWordMultiplier), 31) * kStepMultiplier;
}

// A cut doesn't change the result. Add(5 bytes) then Add(5 bytes) puts 5 in the tail; the second
// call takes 3 to fill a word, mixes it and keeps 2. That is one mixed word and a 2-byte tail, the
// same as a single Add of 10.
void ContentDigest::Add(const std::uint8_t* data, size_t size) {
  length_ += size;
  // The tail of the last piece first, completed to a word.
  if (tailSize_ > 0) {
    const size_t taken = std::min(size, sizeof tail_ - tailSize_);
    std::memcpy(tail_ + tailSize_, data, taken);
    tailSize_ += taken;
    data += taken;
    size -= taken;
    // The piece was too short to fill the tail: all of it is held and nothing is mixed yet.
    if (tailSize_ < sizeof tail_) return;
    MixWord(LittleEndianWord(tail_, sizeof tail_));
    tailSize_ = 0;
  }
  for (; size >= 8; data += 8, size -= 8) MixWord(LittleEndianWord(data, 8));
  // The 0 to 7 bytes left wait in the tail for the next Add or for Value.
  std::memcpy(tail_, data, size);
  tailSize_ = size;
}

std::uint64_t ContentDigest::Value() const {
  // The tail and the length: bytes that differ only by trailing zeros
  // still differ.
  std::uint64_t h = hash_;
  // This works on a copy of the state, so Add may go on after Value is read.
  h = RotateLeft(h ^ (LittleEndianWord(tail_, tailSize_) * kWordMultiplier), 31) * kStepMultiplier;
  return Finalise(h ^ length_);
}

// The count and every field are mixed in the vector's order, so the same files listed in another
// order give another identity.
std::uint64_t BuildIdentity(const std::vector<FileDigest>& files) {
  std::uint64_t hash = kFnvOffset;
  Mix(&hash, files.size(), 4);
  for (const FileDigest& file : files) {
    MixText(&hash, file.name);
    Mix(&hash, file.present ? 1 : 0, 1);
    Mix(&hash, file.size, 8);
    Mix(&hash, file.digest, 8);
  }
  return hash;
}

std::uint64_t StampsKey(const std::wstring& executablePath, const std::vector<FileStamp>& stamps) {
  std::uint64_t hash = kFnvOffset;
  MixText(&hash, executablePath);
  Mix(&hash, stamps.size(), 4);
  for (const FileStamp& stamp : stamps) {
    MixText(&hash, stamp.name);
    Mix(&hash, stamp.present ? 1 : 0, 1);
    Mix(&hash, stamp.size, 8);
    Mix(&hash, stamp.writeTime, 8);
    Mix(&hash, stamp.changeTime, 8);
  }
  return hash;
}

// The digits are written from the last one, 4 bits at a time: 255 gives "00000000000000ff".
std::wstring Hex16(std::uint64_t value) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text(16, L'0');
  for (int i = 15; i >= 0; --i, value >>= 4) text[i] = kDigits[value & 0xF];
  return text;
}

// Only lower case and exactly 16 digits are taken, so the value always fits and matches Hex16's
// form.
bool ParseHex16(const std::wstring& text, std::uint64_t* value) {
  if (text.size() != 16) return false;
  std::uint64_t parsed = 0;
  for (wchar_t c : text) {
    int digit = 0;
    if (c >= L'0' && c <= L'9') {
      digit = c - L'0';
    } else if (c >= L'a' && c <= L'f') {
      digit = c - L'a' + 10;
    } else {
      return false;
    }
    parsed = (parsed << 4) | static_cast<std::uint64_t>(digit);
  }
  *value = parsed;
  return true;
}

std::wstring EnginePipeName(std::uint64_t logonSession, std::uint64_t identity) {
  return L"\\\\.\\pipe\\" + BaseName(logonSession, identity);
}

std::wstring EngineObjectName(std::uint64_t logonSession, std::uint64_t identity, const wchar_t* kind) {
  return L"Local\\" + BaseName(logonSession, identity) + L"." + kind;
}

std::uint64_t PicturePixels(const ByteBuffer& header) {
  BmpHeaders headers;
  // A header that is refused gives 0 pixels, and ReplyWaitMs then allows only the base wait.
  if (ReadBmpHeaders(header, &headers) != BmpRefusal::kNone) return 0;
  // The absolute values matter because a top-down BMP has a negative height: 1920 by -1080 gives
  // 2073600.
  return static_cast<std::uint64_t>(std::llabs(headers.width)) * static_cast<std::uint64_t>(std::llabs(headers.height));
}

unsigned QueuedWaitMs(const std::vector<std::uint64_t>& aheadPixels, std::uint64_t currentElapsedMs) {
  std::uint64_t total = 0;
  // Two 1920x1080 pictures each get 15000 + 24883 = 39883 ms, 79766 in all. If the current one has
  // run 10000 ms, 69766 ms are left.
  for (std::uint64_t pixels : aheadPixels) total += ReplyWaitMs(CallPhase::kStarted, pixels);
  total = total > currentElapsedMs ? total - currentElapsedMs : 0;
  return static_cast<unsigned>(std::min<std::uint64_t>(total, kMaxQueuedWaitMs));
}

unsigned ReplyWaitMs(CallPhase phase, std::uint64_t pixels, std::uint32_t aheadMs) {
  switch (phase) {
    case CallPhase::kSent:
      return kFirstReplyWaitMs;
    case CallPhase::kQueued:
      return std::min<unsigned>(aheadMs, kMaxQueuedWaitMs) + kFirstReplyWaitMs;
    case CallPhase::kStarted:
      break;
  }
  // A header can claim any size: the wait stops growing at 2^32 pixels.
  const std::uint64_t capped = std::min<std::uint64_t>(pixels, 1ull << 32);
  // At the cap, 15000 + 51539607 ms still fits in unsigned. A 3840x2160 page (8294400 pixels) gets
  // 15000 + 99532 = 114532 ms.
  return static_cast<unsigned>(kStartedBaseWaitMs + capped * kStartedWaitMsPerMegapixel / 1000000);
}

EngineEnd EngineShouldEnd(const EngineState& state, std::uint64_t nowMs, unsigned idleSeconds) {
  // Active requests are checked first, so a stop or a change of files waits for the answers. After
  // that, stop comes before changed files, and changed files before idle.
  if (state.activeRequests > 0) return EngineEnd::kStay;
  if (state.stopAsked) return EngineEnd::kStopAsked;
  if (state.filesChanged) return EngineEnd::kFilesChanged;
  // A clock reading earlier than the last activity never counts as idle, because the unsigned
  // difference would wrap. An idleSeconds of 0 never ends the engine.
  if (idleSeconds > 0 && nowMs >= state.lastActivityMs &&
      nowMs - state.lastActivityMs >= static_cast<std::uint64_t>(idleSeconds) * 1000)
    return EngineEnd::kIdle;
  return EngineEnd::kStay;
}

bool ShouldReload(std::uint64_t workingSet, std::uint64_t workingSetAfterLoad) {
  // Example: 116 MB now and 88 MB after the load. 116 MB is above 110 MB and at least 88 + 8 MB,
  // so the engine reloads.
  return workingSet > kIdleWorkingSetBytes && workingSet >= workingSetAfterLoad + kMinReloadGainBytes;
}
