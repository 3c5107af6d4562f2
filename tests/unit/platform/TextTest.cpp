// The program's text conversions: its own code page 936 texts, the system's
// ANSI code page, UTF-8, and UTF-16 as the bytes of a command line.
#include "platform/Text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WideFromCodePage936, ProgramTextsWhateverTheAnsiCodePage) {
  // The compiler emits narrow literals in code page 936.
  EXPECT_EQ(WideFromCodePage936("截屏(F10)"), std::wstring(L"\u622A\u5C4F(F10)"));
  EXPECT_EQ(WideFromCodePage936("\xCA\xB6\xB1\xF0"), std::wstring(L"\u8BC6\u522B"));
  EXPECT_EQ(WideFromCodePage936(std::string("ab\0cd", 5)), L"ab") << "ends at the first zero byte";
  EXPECT_EQ(WideFromCodePage936(""), L"");
}

TEST(WideFromAnsiCodePage, IsTheSystemsCodePage) {
  // A byte the ANSI code page maps as MultiByteToWideChar maps it.
  const std::string ascii = "log 42";
  EXPECT_EQ(WideFromAnsiCodePage(ascii), L"log 42");
  wchar_t expected[4] = {};
  MultiByteToWideChar(CP_ACP, 0, "\xB0\xA1", 2, expected, 4);
  EXPECT_EQ(WideFromAnsiCodePage("\xB0\xA1"), std::wstring(expected));
  EXPECT_EQ(WideFromAnsiCodePage(std::string("x\0y", 3)), L"x");
}

TEST(WideFromUtf8, DecodesAndReplacesMalformedBytes) {
  // 截图 (E6 88 AA, E5 9B BE), then a letter.
  EXPECT_EQ(WideFromUtf8("\xE6\x88\xAA\xE5\x9B\xBE" "A"), L"截图A");
  EXPECT_EQ(WideFromUtf8("plain"), L"plain");
  EXPECT_EQ(WideFromUtf8(""), L"");
  EXPECT_EQ(WideFromUtf8("a\xFF" "b"), L"a\xFFFD" L"b");
}

TEST(WideFromUtf8, CharactersBeyondTheBasicPlaneBecomeSurrogatePairs) {
  // U+20000, the first ideograph of extension B.
  EXPECT_EQ(WideFromUtf8("\xF0\xA0\x80\x80"), std::wstring(L"\xD840\xDC00"));
}

TEST(CodePageFromWide, ChineseInCodePage936AndReplacementElsewhere) {
  const struct {
    const char* name;
    std::wstring text;
    unsigned codePage;
    std::string expected;
  } rows[] = {
      {"Chinese in 936", L"截图 ok", 936, "\xBD\xD8\xCD\xBC ok"},
      {"copyright sign missing from 936", L"\u00A9", 936, "?"},
      {"copyright sign between letters in 936", L"a\u00A9b", 936, "a?b"},
      {"Latin-1 in 1252", L"caf\xE9", 1252, "caf\xE9"},
      {"Chinese missing from 1252", L"截", 1252, "?"},
      {"Chinese missing from 1252 among letters", L"a截图b", 1252, "a??b"},
      {"UTF-8", L"截", CP_UTF8, "\xE6\x88\xAA"},
      {"empty", L"", 936, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CodePageFromWide(row.text, row.codePage), row.expected);
  }
}

TEST(Utf16Bytes, LittleEndianUnitsWithAndWithoutTerminator) {
  const ByteBuffer plain = {0x61, 0x00, 0x2D, 0x4E};  // a, 中 (U+4E2D)
  EXPECT_EQ(Utf16Bytes(L"a\u4E2D"), plain);
  ByteBuffer terminated = plain;
  terminated.push_back(0);
  terminated.push_back(0);
  EXPECT_EQ(Utf16BytesWithTerminator(L"a\u4E2D"), terminated);
  EXPECT_TRUE(Utf16Bytes(L"").empty());
  EXPECT_EQ(Utf16BytesWithTerminator(L""), ByteBuffer({0, 0}));
}

TEST(WideFromUtf16Bytes, UpToTheFirstZeroUnit) {
  const struct {
    const char* name;
    ByteBuffer bytes;
    std::wstring expected;
  } rows[] = {
      {"round trip", Utf16Bytes(L"a\u4E2D"), L"a\u4E2D"},
      {"stops at the zero unit", {0x41, 0, 0, 0, 0x42, 0}, L"A"},
      {"odd trailing byte left out", {0x41, 0, 0x42}, L"A"},
      {"empty", {}, L""},
  };
  for (const auto& row : rows) EXPECT_EQ(WideFromUtf16Bytes(row.bytes), row.expected) << row.name;
}

}  // namespace
