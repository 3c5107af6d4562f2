#pragma once
// Text conversions, one set for the whole program. The program's own narrow
// texts are code page 936 (its literals are emitted so), the console programs
// it runs write in the system's ANSI code page, and the recogniser's key file
// is UTF-8; inside, texts are UTF-16 std::wstring. A command line travels as
// the little-endian bytes of its UTF-16 units.
#include <string>

#include "platform/ByteBuffer.h"

// Code page 936 to UTF-16, up to the first zero byte.
std::wstring WideFromCodePage936(const std::string& text);

// The system's ANSI code page to UTF-16, up to the first zero byte.
std::wstring WideFromAnsiCodePage(const std::string& text);

// UTF-8 to UTF-16; malformed bytes become U+FFFD.
std::wstring WideFromUtf8(const std::string& text);

// UTF-16 to the given code page (CP_ACP for the system's); characters the
// code page cannot spell become "?" (UTF-8 spells them all).
std::string CodePageFromWide(const std::wstring& text, unsigned codePage);

// UTF-16 as little-endian bytes, without the terminating zero unit.
ByteBuffer Utf16Bytes(const std::wstring& text);

// The same followed by the terminating zero unit (two zero bytes).
ByteBuffer Utf16BytesWithTerminator(const std::wstring& text);

// Little-endian UTF-16 bytes up to the first zero unit, as a string; a
// trailing odd byte is left out.
std::wstring WideFromUtf16Bytes(const ByteBuffer& bytes);
