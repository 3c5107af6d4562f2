// The capture-and-recognise command. It owns nothing beyond one run: the
// picture box, the image file, the log and the clipboard are what it leaves.
//
// Paths stay UTF-16 from the run directory on, so the file written and the
// file named on the recogniser's command line are one file whatever the
// system's ANSI code page is.
#include "app/CaptureCommand.h"

#include <windows.h>

#include <cwchar>
#include <iterator>

#include "app/MainWindow.h"
#include "image/BmpEncoder.h"
#include "image/ImageProbe.h"
#include "overlay/OverlayLifecycle.h"
#include "platform/Clipboard.h"
#include "platform/Form.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "recognizer/CommandRunner.h"

namespace {

// Time for the hidden main window to leave the screen before the overlay
// copies it.
constexpr int kHideSettleMs = 300;
// An image counts as large from this many pixels in either direction.
constexpr int kLargeImage = 300;
constexpr int kStretched = 1;
constexpr int kCentred = 2;
// Another program may hold the clipboard for a moment (clipboard managers
// do); give it about half a second before reading it as empty.
constexpr int kClipboardAttempts = 50;
constexpr int kClipboardRetryMs = 10;

const wchar_t kImageFileName[] = L"\\识别图片.jpg";
const wchar_t kRecognizerName[] = L"Windows.Media.Ocr.Cli ";

// The log's lines for a capture that could not be recognised.
const wchar_t kImageNotSaved[] = L"无法保存图片 ";
const wchar_t kImagePathTooLong[] = L"图片路径超过 259 个字符，无法识别：";
const wchar_t kRecognizerNotStarted[] = L"无法启动识别程序：";
const wchar_t kRecognizerTimedOut[] = L"识别程序运行超过 %d 秒未结束，已被终止";
const wchar_t kSystemError[] = L"系统错误 %lu";
const wchar_t kColon[] = L"：";

}  // namespace

std::wstring ImagePathIn(const std::wstring& runDirectory) { return runDirectory + kImageFileName; }

ByteBuffer RecognizerCommandWide(const std::wstring& runDirectory) {
  return Utf16BytesWithTerminator(kRecognizerName + QuoteForInterpreter(ImagePathIn(runDirectory)));
}

std::wstring FailureLogLine(CaptureFailure failure, const std::wstring& imagePath, const std::wstring& reason) {
  std::wstring line;
  switch (failure) {
    case CaptureFailure::kImageNotSaved:
      line = kImageNotSaved + imagePath + kColon + reason;
      break;
    case CaptureFailure::kImagePathTooLong:
      line = kImagePathTooLong + imagePath;
      break;
    case CaptureFailure::kRecognizerNotStarted:
      line = kRecognizerNotStarted + reason;
      break;
    case CaptureFailure::kRecognizerTimedOut: {
      wchar_t text[128];
      std::swprintf(text, std::size(text), kRecognizerTimedOut, static_cast<int>(kDefaultTimeoutMs / 1000));
      line = text;
      break;
    }
  }
  return line + L"\r\n";
}

std::wstring SystemReason(DWORD error) {
  wchar_t buffer[512] = L"";
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, buffer,
                           static_cast<DWORD>(std::size(buffer)), nullptr);
  std::wstring text(buffer, n);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  wchar_t code[64];
  std::swprintf(code, std::size(code), kSystemError, static_cast<unsigned long>(error));
  return text.empty() ? std::wstring(code) : text + L"\uFF08" + code + L"\uFF09";
}

std::wstring LogTextFromOutput(const std::string& output) {
  if (output.empty()) return std::wstring();
  // The recogniser writes in the system's ANSI code page, as the log box of
  // an ANSI program would show it.
  return WideFromAnsiCodePage(output) + L"\r\n";
}

int ChooseDisplayMode(int width, const std::function<int()>& measureHeight) {
  if (width >= kLargeImage) return kStretched;
  return measureHeight() >= kLargeImage ? kStretched : kCentred;
}

ByteBuffer ReadClipboardImage() {
  OpenedClipboard clipboard(nullptr, kClipboardAttempts, kClipboardRetryMs);
  // The handle belongs to the clipboard: encoded while it is open, never deleted.
  HBITMAP bitmap = clipboard.IsOpen() ? static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)) : nullptr;
  return BitmapToBmpBytes(bitmap);
}

int RecognizeSavedImage() {
  CommandOutcome run = RunCommand(RecognizerCommandWide(form::RunDirectory()));
  switch (run.end) {
    case CommandEnd::kEnded: {
      run.output.push_back(0);
      // A recogniser that printed nothing found no text: nothing to say.
      const std::string text = BytesToText(run.output);
      if (!text.empty()) AppendToLog(LogTextFromOutput(text));
      break;
    }
    case CommandEnd::kNotStarted:
      AppendToLog(FailureLogLine(CaptureFailure::kRecognizerNotStarted, std::wstring(), SystemReason(run.error)));
      break;
    case CommandEnd::kTimedOut:
      // What it printed before it was ended is not trusted as its reading.
      AppendToLog(FailureLogLine(CaptureFailure::kRecognizerTimedOut, std::wstring(), std::wstring()));
      break;
  }
  ShowMainWindow();
  return 1;
}

void OnCaptureButtonClicked() {
  HideMainWindow();
  form::SleepMs(kHideSettleMs);
  // No cursor in the frozen screen; frame and coordinate box colours are
  // left to the overlay's defaults.
  OverlayOptions options;
  options.drawCursor = false;
  bool confirmed = OpenCaptureOverlay(options);

  SetSubmittedPicture(ReadClipboardImage());

  // A second, separate read of the clipboard for the file.
  const std::wstring imagePath = ImagePathIn(form::RunDirectory());
  DWORD saveError = 0;
  const bool saved = form::WriteFileBytes(imagePath, ReadClipboardImage(), &saveError);

  // The probes read the picture box's bytes where they are: a copy of a
  // screen-sized picture would cost more than the probe itself.
  int width = ProbeImageWidth(SubmittedPictureBytes());
  SetSubmittedDisplayMode(ChooseDisplayMode(width, [] { return ProbeImageHeight(SubmittedPictureBytes()); }));

  // A cancelled capture has nothing to recognise and nothing to report.
  if (!confirmed) {
    ShowMainWindow();
    return;
  }
  // A path past MAX_PATH reaches neither the plain file calls nor a process
  // started in its folder (see Paths.h); a file that could not be written
  // still holds an earlier capture, whose text would be reported as this
  // region's. Either way the log says why nothing was recognised.
  if (!FitsInMaxPath(imagePath)) {
    AppendToLog(FailureLogLine(CaptureFailure::kImagePathTooLong, imagePath, std::wstring()));
  } else if (!saved) {
    AppendToLog(FailureLogLine(CaptureFailure::kImageNotSaved, imagePath, SystemReason(saveError)));
  } else {
    RecognizeSavedImage();
    return;
  }
  ShowMainWindow();
}
