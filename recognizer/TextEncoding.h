#pragma once
// The runner's byte-level conversions: a text of the program (code page
// 936) into UTF-16LE bytes, always through code page 936 whatever the
// system's ANSI code page is, and a UTF-16 buffer cut at its first zero unit
// so that it can be joined in front of another. The program's other text
// conversions are platform/Text.h.
#include <string>

#include "platform/ByteBuffer.h"

// UTF-16LE of the text through code page 936; with the 2-byte terminator
// unless cut is true.
ByteBuffer TextToWide(const std::string& text, bool cut);

// UTF-16LE of the byte string in codePage, with terminator; empty when the
// bytes before the first zero byte are none.
ByteBuffer AnsiToWideBytes(const ByteBuffer& bytes, unsigned codePage);

// The bytes before the first zero unit; a trailing odd byte is never kept.
ByteBuffer CutAtWideNul(const ByteBuffer& wide);
