// The resident engine's rules, as plain functions.
#include "ocr/OcrResidentRules.h"

#include <cwctype>

namespace {

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

void Mix(std::uint64_t* hash, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    *hash ^= (value >> (8 * i)) & 0xFF;
    *hash *= kFnvPrime;
  }
}

void MixText(std::uint64_t* hash, const std::wstring& text, bool foldCase) {
  Mix(hash, text.size(), 4);
  for (wchar_t c : text) Mix(hash, static_cast<std::uint16_t>(foldCase ? std::towlower(c) : c), 2);
}

std::wstring Hex16(std::uint64_t value) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text(16, L'0');
  for (int i = 15; i >= 0; --i, value >>= 4) text[i] = kDigits[value & 0xF];
  return text;
}

std::wstring BaseName(std::uint64_t logonSession, std::uint64_t identity) {
  return L"SnapText.Ocr." + Hex16(logonSession) + L"." + Hex16(identity);
}

}  // namespace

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

bool ChooseIdleSeconds(const std::wstring* commandLine, const std::wstring* environment, unsigned* seconds) {
  if (commandLine) return ParseIdleSeconds(*commandLine, seconds);
  if (environment && ParseIdleSeconds(*environment, seconds)) return true;
  *seconds = kDefaultIdleSeconds;
  return true;
}

std::uint64_t BuildIdentity(const std::wstring& executablePath, const std::vector<FileStamp>& stamps) {
  std::uint64_t hash = kFnvOffset;
  MixText(&hash, executablePath, true);
  for (const FileStamp& stamp : stamps) {
    MixText(&hash, stamp.name, true);
    Mix(&hash, stamp.present ? 1 : 0, 1);
    Mix(&hash, stamp.size, 8);
    Mix(&hash, stamp.writeTime, 8);
  }
  return hash;
}

std::wstring EnginePipeName(std::uint64_t logonSession, std::uint64_t identity) {
  return L"\\\\.\\pipe\\" + BaseName(logonSession, identity);
}

std::wstring EngineObjectName(std::uint64_t logonSession, std::uint64_t identity, const wchar_t* kind) {
  return L"Local\\" + BaseName(logonSession, identity) + L"." + kind;
}

EngineEnd EngineShouldEnd(const EngineState& state, std::uint64_t nowMs, unsigned idleSeconds) {
  if (state.activeRequests > 0) return EngineEnd::kStay;
  if (state.stopAsked) return EngineEnd::kStopAsked;
  if (state.filesChanged) return EngineEnd::kFilesChanged;
  if (idleSeconds > 0 && nowMs >= state.lastActivityMs &&
      nowMs - state.lastActivityMs >= static_cast<std::uint64_t>(idleSeconds) * 1000)
    return EngineEnd::kIdle;
  return EngineEnd::kStay;
}
