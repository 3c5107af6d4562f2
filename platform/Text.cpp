// The program's text conversions, on MultiByteToWideChar and
// WideCharToMultiByte.
#include "platform/Text.h"

#include <windows.h>

namespace {

constexpr unsigned kProgramCodePage = 936;

// Counts the UTF-16 units with a first call that has no buffer, then converts into a string of
// exactly that size. For example "ab\0cd" yields L"ab". If no zero byte is found, the whole string
// is converted. A count of zero or less means the conversion failed, and the result is empty.
std::wstring WideFrom(const std::string& bytes, unsigned codePage) {
  // Up to the first zero byte: a text read from bytes ends there.
  const std::string text = bytes.substr(0, bytes.find('\0'));
  if (text.empty()) return std::wstring();
  const int length = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), length, &wide[0], units);
  return wide;
}

}  // namespace

std::wstring WideFromCodePage936(const std::string& text) { return WideFrom(text, kProgramCodePage); }

std::wstring WideFromAnsiCodePage(const std::string& text) { return WideFrom(text, CP_ACP); }

std::wstring WideFromUtf8(const std::string& text) { return WideFrom(text, CP_UTF8); }

std::string CodePageFromWide(const std::wstring& text, unsigned codePage) {
  if (text.empty()) return std::string();
  // UTF-8 and UTF-7 take no replacement character; every other code page
  // gets "?" for what it cannot spell, whatever its own default is.
  const bool utf = codePage == CP_UTF8 || codePage == CP_UTF7;
  // A non-null default character passed with CP_UTF8 or CP_UTF7 would make WideCharToMultiByte
  // fail.
  const char* replacement = utf ? nullptr : "?";
  const int length = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, replacement, nullptr);
  if (bytes <= 0) return std::string();
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), length, &out[0], bytes, replacement, nullptr);
  return out;
}

// Each unit is written low byte first, so L"A" becomes 41 00. A surrogate pair is two units and
// gives four bytes.
ByteBuffer Utf16Bytes(const std::wstring& text) {
  ByteBuffer bytes;
  bytes.reserve(text.size() * 2);
  for (wchar_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
  }
  return bytes;
}

ByteBuffer Utf16BytesWithTerminator(const std::wstring& text) {
  ByteBuffer bytes = Utf16Bytes(text);
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

std::wstring WideFromUtf16Bytes(const ByteBuffer& bytes) {
  std::wstring text;
  // The test i + 1 < size means a trailing odd byte is never read: five bytes give at most two
  // units.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const wchar_t unit = static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}
