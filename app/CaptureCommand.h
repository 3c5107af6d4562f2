#pragma once
// The capture-and-recognise command: the capture button's handler, from the
// hidden main window through the overlay, the clipboard, the saved image and
// the recogniser back to the main window with the text in its log.
#include <windows.h>

#include <functional>
#include <string>

#include "platform/ByteBuffer.h"

// Clicked event of 按钮1 ("截屏(F10)").
void OnCaptureButtonClicked();

// The clipboard's bitmap as BMP file bytes; the 58-byte header-only file when
// the clipboard holds no bitmap or stays held by another program.
ByteBuffer ReadClipboardImage();

// Runs the recogniser on the saved image, appends its text to the log and
// shows MainWindow. Always 1.
int RecognizeSavedImage();

// The image file in the run directory: runDirectory + "\识别图片.jpg".
std::wstring ImagePathIn(const std::wstring& runDirectory);

// The recogniser's command line, UTF-16LE with terminator: the recogniser's
// name, a space and the image path written for the interpreter
// (QuoteForInterpreter): Windows.Media.Ocr.Cli "<runDirectory>\识别图片.jpg"
// when the path holds no "%".
ByteBuffer RecognizerCommandWide(const std::wstring& runDirectory);

// Why a confirmed capture was not recognised.
enum class CaptureFailure {
  kImageNotSaved,          // the file could not be written: reason is the system's
  kImagePathTooLong,       // the image path does not fit in MAX_PATH
  kRecognizerNotStarted,   // the interpreter could not be started: reason is the system's
  kRecognizerTimedOut,     // ended by the runner at its time-out
};

// The log's line for a failure, in the program's language, ended by "\r\n".
std::wstring FailureLogLine(CaptureFailure failure, const std::wstring& imagePath, const std::wstring& reason);

// The system's text for an error code and the code itself, as the log shows
// them: "<text>（系统错误 N）", or the code alone when the system has no text.
std::wstring SystemReason(DWORD error);

// What the log gets for the recogniser's output (bytes in the ANSI code
// page): the text and "\r\n", or nothing for an empty output.
std::wstring LogTextFromOutput(const std::string& output);

// Display mode of the picture box for an image of this width: 1 (stretched)
// when the width or, measured only when the width is below 300, the height
// reaches 300 pixels; 2 (centred) otherwise.
int ChooseDisplayMode(int width, const std::function<int()>& measureHeight);
