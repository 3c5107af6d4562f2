/*
 * Checks the capture command's helpers and its clipboard reader. The helpers build the image path
 * and the recogniser's command line from a run directory, write a log line for each failure kind,
 * describe system errors, and pick a display mode from an image's size. The clipboard tests share
 * the process's clipboard, so each one sets its contents first. The last one holds the clipboard
 * from a second thread while the reader runs.
 */
#include "app/CaptureCommand.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "image/BmpEncoder.h"
#include "platform/Text.h"
#include "recognizer/TextEncoding.h"
#include "testkit/BmpBuilder.h"

namespace {

TEST(CaptureCommand, ImagePathHasOneBackslashBehindTheRunDirectory) {
  // The run directory and the file name are always joined by exactly one backslash, including for
  // a bare drive.
  EXPECT_EQ(ImagePathIn(L"D:\\ocr"), L"D:\\ocr\\\u8BC6\u522B\u56FE\u7247.jpg");
  // A drive root's run directory is the drive alone.
  EXPECT_EQ(ImagePathIn(L"C:"), L"C:\\\u8BC6\u522B\u56FE\u7247.jpg");
}

TEST(CaptureCommand, RecognizerCommandQuotesTheImagePath) {
  EXPECT_EQ(RecognizerCommandWide(L"D:\\ocr"),
            TextToWide("Windows.Media.Ocr.Cli \"D:\\ocr\\识别图片.jpg\"", false));
  // A folder name no ANSI code page may spell stays as it is.
  std::wstring folder = L"C:\\\u622A\u56FE \u0416 & co";
  // The command comes back as UTF-16 bytes. Decoding them shows that characters outside every ANSI
  // code page survive unchanged inside the quotes.
  EXPECT_EQ(WideFromUtf16Bytes(RecognizerCommandWide(folder)),
            L"Windows.Media.Ocr.Cli \"" + folder + L"\\\u8BC6\u522B\u56FE\u7247.jpg\"");
  ByteBuffer command = RecognizerCommandWide(folder);
  ASSERT_GE(command.size(), 2u);
  // The buffer ends in two zero bytes, which make one UTF-16 null terminator after the text.
  EXPECT_EQ(command[command.size() - 1], 0);
  EXPECT_EQ(command[command.size() - 2], 0);
}

TEST(CaptureCommand, RecognizerCommandKeepsThePercentSignsFromTheInterpreter) {
  const std::wstring folder = L"C:\\pct %OS% dir";
  // Each percent sign is closed out of the quoted path and quoted on its own, so "%OS%" becomes
  // "%"OS"%" between the outer quotes. The interpreter then cannot expand it as a variable.
  EXPECT_EQ(WideFromUtf16Bytes(RecognizerCommandWide(folder)),
            L"Windows.Media.Ocr.Cli \"C:\\pct \"%\"OS\"%\" dir\\\u8BC6\u522B\u56FE\u7247.jpg\"");
}

// One line each, in the program's language, ended by a line break, with the
// path and the system's reason where there are any.
TEST(CaptureCommand, FailureLogLines) {
  struct Case {
    CaptureFailure failure;
    std::wstring path, reason;
    std::wstring expected;
  };
  const std::wstring path = L"C:\\run\\\u8BC6\u522B\u56FE\u7247.jpg";
  const Case cases[] = {
      {CaptureFailure::kImageNotSaved, path, L"denied",
       L"\u65E0\u6CD5\u4FDD\u5B58\u56FE\u7247 " + path + L"\uFF1Adenied\r\n"},  // 无法保存图片 ...：
      {CaptureFailure::kImagePathTooLong, path, L"",
       L"\u56FE\u7247\u8DEF\u5F84\u8D85\u8FC7 259 \u4E2A\u5B57\u7B26\uFF0C\u65E0\u6CD5\u8BC6\u522B\uFF1A" + path +
           L"\r\n"},  // 图片路径超过 259 个字符，无法识别：
      {CaptureFailure::kRecognizerNotStarted, L"", L"gone",
       L"\u65E0\u6CD5\u542F\u52A8\u8BC6\u522B\u7A0B\u5E8F\uFF1Agone\r\n"},  // 无法启动识别程序：
      {CaptureFailure::kRecognizerTimedOut, L"", L"",
       L"\u8BC6\u522B\u7A0B\u5E8F\u8FD0\u884C\u8D85\u8FC7 60 \u79D2\u672A\u7ED3\u675F\uFF0C\u5DF2\u88AB\u7EC8\u6B62"
       L"\r\n"},  // 识别程序运行超过 60 秒未结束，已被终止
  };
  // Each case compares the whole line, including the trailing CR LF, so any change in wording,
  // spacing or punctuation fails here.
  for (const Case& c : cases) EXPECT_EQ(FailureLogLine(c.failure, c.path, c.reason), c.expected);
}

TEST(CaptureCommand, SystemReasonNamesTheErrorCode) {
  // 系统错误 5, with the system's own text before it when it has one.
  const std::wstring code = L"\u7CFB\u7EDF\u9519\u8BEF 5";
  // ERROR_ACCESS_DENIED is code 5. The reason must name that code and must hold no CR or LF,
  // because it is placed inside a single log line.
  const std::wstring reason = SystemReason(ERROR_ACCESS_DENIED);
  ASSERT_GE(reason.size(), code.size());
  EXPECT_NE(reason.find(code), std::wstring::npos) << "no code in the reason";
  EXPECT_EQ(reason.find(L'\r'), std::wstring::npos);
  EXPECT_EQ(reason.find(L'\n'), std::wstring::npos);
  // A code the system has no text for gives the code alone.
  EXPECT_EQ(SystemReason(0x2A7B9C1), L"\u7CFB\u7EDF\u9519\u8BEF 44546497");
}

TEST(CaptureCommand, LogTextIsTheOutputAndALineBreak) {
  EXPECT_EQ(LogTextFromOutput("abc"), L"abc\r\n");
  // Empty output gives an empty text, not a lone line break.
  EXPECT_EQ(LogTextFromOutput(""), L"");
}

struct ModeCase {
  const char* name;
  int width, height;
  int expectedMode;
  bool heightMeasured;
};

// ChooseDisplayMode is handed the height as a function. A width of 300 or more decides mode 1
// without calling it. Otherwise the height is measured: 300 or more gives 1, and less gives 2,
// including 0 by 0.
TEST(CaptureCommand, DisplayModeFromTheImageSize) {
  const ModeCase cases[] = {
      {"wide enough alone, height not measured", 300, 10, 1, false},
      {"below in both directions", 299, 299, 2, true},
      {"tall enough", 299, 300, 1, true},
      {"nothing decoded", 0, 0, 2, true},
  };
  for (const ModeCase& c : cases) {
    bool measured = false;
    int mode = ChooseDisplayMode(c.width, [&] {
      measured = true;
      return c.height;
    });
    EXPECT_EQ(mode, c.expectedMode) << c.name;
    EXPECT_EQ(measured, c.heightMeasured) << c.name;
  }
}

// Makes a screen-compatible bitmap of the given size. Its pixels are left unset, because the tests
// read only the size.
HBITMAP SolidBitmap(int width, int height) {
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  return bitmap;
}

// Once SetClipboardData takes the bitmap, the system owns it, so the tests never delete it.
void PutBitmapOnClipboard(HBITMAP bitmap) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_BITMAP, bitmap);
  CloseClipboard();
}

// Reads a 32-bit header field as signed, because BMP width and height are signed fields.
std::int32_t Read32(const ByteBuffer& b, size_t at) { return static_cast<std::int32_t>(bmptest::Get32(b, at)); }

TEST(ReadClipboardImage, TheClipboardBitmapAsTheProgramsBmpLayout) {
  PutBitmapOnClipboard(SolidBitmap(7, 5));
  ByteBuffer bytes = ReadClipboardImage();
  ASSERT_GT(bytes.size(), kBmpPixelOffset);
  // Offset 10 holds the pixel data offset and 14 the info header size. 18 and 22 hold the width
  // and height. In the program's layout, pixels start at byte 58 after a 44-byte info header.
  EXPECT_EQ(Read32(bytes, 10), 58);
  EXPECT_EQ(Read32(bytes, 14), 44);
  EXPECT_EQ(Read32(bytes, 18), 7);
  EXPECT_EQ(Read32(bytes, 22), 5);
}

TEST(ReadClipboardImage, NoBitmapGivesTheHeaderOnlyFile) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  // With no bitmap on the clipboard, the reader still returns the full header and nothing after
  // it.
  EXPECT_EQ(ReadClipboardImage().size(), kBmpPixelOffset);
}

TEST(ReadClipboardImage, WaitsForAProgramHoldingTheClipboardBriefly) {
  PutBitmapOnClipboard(SolidBitmap(3, 2));
  std::atomic<bool> held{false};
  std::atomic<bool> gaveUp{false};
  // The holder keeps the clipboard open for 200 ms. ReadClipboardImage must wait for it to close
  // rather than give up and return a header-only file.
  std::thread holder([&] {
    if (!OpenClipboard(nullptr)) {
      gaveUp = true;
      return;
    }
    held = true;
    Sleep(200);
    CloseClipboard();
  });
  while (!held && !gaveUp) Sleep(1);
  if (!held) {
    // The thread is joined before FAIL returns, because destroying a joinable std::thread calls
    // std::terminate.
    holder.join();
    FAIL() << "the holder thread could not open the clipboard";
  }
  ByteBuffer bytes = ReadClipboardImage();
  holder.join();
  ASSERT_GT(bytes.size(), kBmpPixelOffset);
  EXPECT_EQ(Read32(bytes, 18), 3);
}

}  // namespace
