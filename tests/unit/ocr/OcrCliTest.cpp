// Windows.Media.Ocr.Cli as the capture command uses it: started as a
// process with a file path, its output read back. Pictures are text drawn
// with GDI into a memory bitmap and written in the capture command's BMP
// layout. Recognition runs the real engine beside the tool in the build
// directory; the engine's failures are made with a copy of the tool in a
// folder of its own, with a file of the engine left out or spoiled.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/DibInfo.h"
#include "platform/Raii.h"
#include "testkit/BmpBuilder.h"
#include "ocr/OcrCli.h"
#include "platform/Text.h"

namespace {

using bmptest::BmpShape;
using bmptest::Colours;
using bmptest::MakeBmp;

struct ToolRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::string out;
  std::string err;
};

std::wstring ModuleDirectory() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, n);
  return dir.substr(0, dir.find_last_of(L'\\'));
}

// The tool is built into the build directory, one level above the tests.
std::wstring ToolPath() { return ModuleDirectory() + L"\\..\\Windows.Media.Ocr.Cli.exe"; }

std::string ReadAll(HANDLE pipe) {
  std::string data;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
  return data;
}

// Runs the tool with the given argument text (already quoted), hidden and
// with a console of its own, as the interpreter of the capture command has.
ToolRun RunTool(const std::wstring& arguments, const std::wstring& tool = ToolPath()) {
  ToolRun run;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0)) return run;
  raii::Handle outReadOwner(outRead), outWriteOwner(outWrite), errReadOwner(errRead), errWriteOwner(errWrite);
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  std::wstring commandLine = L"\"" + tool + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process)) {
    ADD_FAILURE() << "cannot start the tool, error " << GetLastError();
    return run;
  }
  raii::Handle processOwner(process.hProcess), threadOwner(process.hThread);
  outWriteOwner.Reset();
  errWriteOwner.Reset();
  std::string err;
  std::thread errReader([&] { err = ReadAll(errRead); });
  run.out = ReadAll(outRead);
  errReader.join();
  run.err = err;
  if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 99);
    ADD_FAILURE() << "the tool did not end";
  }
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  return run;
}

// Text drawn black on white (or the given colours) into a 32-bit memory
// bitmap, read back as colours, top row first.
Colours RenderText(const wchar_t* face, int pixelHeight, const std::wstring& text, int width, int height,
                   COLORREF ink = RGB(0, 0, 0), COLORREF paper = RGB(255, 255, 255)) {
  Colours colours;
  BITMAPINFO info = TopDown32BitInfo(width, height);
  void* bits = nullptr;
  raii::MemDc dc(CreateCompatibleDC(nullptr));
  raii::Bitmap bitmap(CreateDIBSection(dc.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  raii::Font font(CreateFontW(-pixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face));
  if (!dc || !bitmap || !font || !bits) {
    ADD_FAILURE() << "cannot make the drawing objects";
    return colours;
  }
  {
    raii::SelectGuard selectBitmap(dc.Get(), bitmap.Get());
    raii::SelectGuard selectFont(dc.Get(), font.Get());
    raii::Brush brush(CreateSolidBrush(paper));
    RECT all{0, 0, width, height};
    FillRect(dc.Get(), &all, brush.Get());
    SetTextColor(dc.Get(), ink);
    SetBkMode(dc.Get(), TRANSPARENT);
    TextOutW(dc.Get(), 12, (height - pixelHeight) / 2, text.c_str(), static_cast<int>(text.size()));
    GdiFlush();
  }
  colours.width = width;
  colours.height = height;
  colours.rgb.resize(static_cast<size_t>(width) * height);
  const std::uint32_t* pixels = static_cast<const std::uint32_t*>(bits);
  for (size_t i = 0; i < colours.rgb.size(); ++i) colours.rgb[i] = pixels[i] & 0xFFFFFF;
  return colours;
}

class OcrCli : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    // A Chinese directory and file name, as the run directory may have.
    dir_ = std::wstring(temp) + L"截图测试-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(dir_.c_str(), nullptr);
  }
  void TearDown() override {
    for (const std::wstring& file : files_) DeleteFileW(file.c_str());
    RemoveDirectoryW(dir_.c_str());
  }
  std::wstring Write(const std::wstring& name, const ByteBuffer& bytes) {
    std::wstring path = dir_ + L"\\" + name;
    raii::Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    EXPECT_TRUE(file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    files_.push_back(path);
    return path;
  }
  static std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

  std::wstring dir_;
  std::vector<std::wstring> files_;
};

struct TextCase {
  const char* name;
  const wchar_t* face;
  int pixelHeight;
  std::wstring text;
  BmpShape shape;
  COLORREF ink;
  COLORREF paper;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class OcrCliReads : public OcrCli, public ::testing::WithParamInterface<TextCase> {};

TEST_P(OcrCliReads, TheTextExactlyInTheAnsiCodePage) {
  const TextCase& c = GetParam();
  const int height = c.pixelHeight * 2 + 20;
  Colours picture = RenderText(c.face, c.pixelHeight, c.text, 40 + c.pixelHeight * static_cast<int>(c.text.size()),
                               height, c.ink, c.paper);
  std::wstring path = Write(L"识别图片.jpg", MakeBmp(picture, c.shape));
  ToolRun run = RunTool(Quoted(path));
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kOcrExitOk)) << run.err;
  EXPECT_EQ(run.err, "");
  // Exactly the text: no blank around it, no line break after it (the
  // capture command appends its own).
  EXPECT_EQ(run.out, CodePageFromWide(c.text, GetACP()));
}

const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kWhite = RGB(255, 255, 255);

INSTANTIATE_TEST_SUITE_P(
    Pictures, OcrCliReads,
    ::testing::Values(
        TextCase{"EnglishLine", L"DejaVu Sans", 16, L"Hello World 2026", {44, 32, false, false}, kBlack, kWhite},
        TextCase{"ChineseLine", L"WenQuanYi Micro Hei", 20, L"截图识字", {44, 24, false, false}, kBlack, kWhite},
        TextCase{"EnglishLine12px", L"DejaVu Sans", 12, L"File Edit View Help", {44, 32, false, false}, kBlack,
                 kWhite},
        TextCase{"ChineseLine12px", L"WenQuanYi Micro Hei", 12, L"网络连接已断开", {44, 32, false, false}, kBlack,
                 kWhite},
        TextCase{"EnglishLine36px", L"DejaVu Sans", 36, L"Quick brown fox", {44, 16, false, false}, kBlack,
                 kWhite},
        TextCase{"ChineseLine36px", L"WenQuanYi Micro Hei", 36, L"保存成功", {40, 32, true, false}, kBlack, kWhite},
        TextCase{"LightTextOnDarkBackground", L"DejaVu Sans", 16, L"Hello World 2026", {44, 32, false, false},
                 RGB(230, 230, 230), RGB(30, 30, 40)},
        TextCase{"WhiteTextOnARedButton", L"WenQuanYi Micro Hei", 14, L"确定", {44, 32, false, false}, kWhite,
                 RGB(217, 48, 37)}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

Colours Stacked(const Colours& top, const Colours& bottom) {
  Colours both = top;
  both.height = top.height + bottom.height;
  both.rgb.insert(both.rgb.end(), bottom.rgb.begin(), bottom.rgb.end());
  return both;
}

TEST_F(OcrCli, TwoLinesOfChineseAndEnglishComeBackAsTwoLines) {
  Colours both = Stacked(RenderText(L"WenQuanYi Micro Hei", 16, L"网络连接已断开", 400, 40),
                         RenderText(L"WenQuanYi Micro Hei", 16, L"Retrying in 5 seconds", 400, 40));
  ToolRun run = RunTool(Quoted(Write(L"two.bmp", MakeBmp(both, {44, 32, false, false}))));
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kOcrExitOk)) << run.err;
  EXPECT_EQ(run.out, CodePageFromWide(L"网络连接已断开\r\nRetrying in 5 seconds", GetACP()));
}

TEST_F(OcrCli, BlankPictureGivesNoTextAndSuccess) {
  Colours blank = RenderText(L"DejaVu Sans", 16, L"", 200, 50);
  ToolRun run = RunTool(Quoted(Write(L"blank.bmp", MakeBmp(blank, {44, 32, false, false}))));
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kOcrExitOk)) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

// What a copy of the tool in a folder of its own is given of the engine.
enum class Engine {
  kComplete,        // every file, as in the build directory
  kNoRuntime,       // onnxruntime.dll left out
  kNoDetection,     // the detection model left out
  kNoKeys,          // the key file left out
  kBrokenRuntime,   // onnxruntime.dll that is not a DLL
  kBrokenModel,     // the recognition model that is not a model
  kBrokenOptimised, // every file with the optimised forms, the detection one spoiled
};

struct FailureCase {
  const char* name;
  enum Input { kNone, kMissing, kDirectory, kText, kHeaderOnly, kPicture } input;
  Engine engine;
  DWORD exitCode;
  const char* messagePart;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class OcrCliFails : public OcrCli, public ::testing::WithParamInterface<FailureCase> {
 protected:
  // A folder with the tool and the engine files the case asks for; its path.
  std::wstring ToolWithEngine(Engine engine) {
    const std::wstring folder = dir_ + L"\\engine";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring build = ModuleDirectory() + L"\\..";
    const std::pair<const wchar_t*, Engine> files[] = {{L"Windows.Media.Ocr.Cli.exe", Engine::kComplete},
                                                       {L"onnxruntime.dll", Engine::kNoRuntime},
                                                       {L"ch_PP-OCRv4_det_infer.onnx", Engine::kNoDetection},
                                                       {L"ch_PP-OCRv4_rec_infer.onnx", Engine::kComplete},
                                                       {L"ppocr_keys_v1.txt", Engine::kNoKeys},
                                                       {L"ch_PP-OCRv4_det_infer.ort", Engine::kBrokenOptimised},
                                                       {L"ch_PP-OCRv4_rec_infer.ort", Engine::kBrokenOptimised}};
    for (const auto& [name, leftOutBy] : files) {
      const std::wstring to = folder + L"\\" + name;
      copied_.push_back(to);
      // The optimised forms are there only when asked for; without them the
      // tool reads the models themselves.
      const bool optimisedForm = leftOutBy == Engine::kBrokenOptimised;
      if (optimisedForm && engine != Engine::kBrokenOptimised) continue;
      if (!optimisedForm && engine == leftOutBy && leftOutBy != Engine::kComplete) continue;
      EXPECT_TRUE(CopyFileW((build + L"\\" + name).c_str(), to.c_str(), FALSE)) << "cannot copy the tool's files";
    }
    const ByteBuffer junk = TextToBytes("not what its name says");
    if (engine == Engine::kBrokenRuntime) WriteTo(folder + L"\\onnxruntime.dll", junk);
    if (engine == Engine::kBrokenModel) WriteTo(folder + L"\\ch_PP-OCRv4_rec_infer.onnx", junk);
    if (engine == Engine::kBrokenOptimised) WriteTo(folder + L"\\ch_PP-OCRv4_det_infer.ort", junk);
    folders_.push_back(folder);
    return folder + L"\\Windows.Media.Ocr.Cli.exe";
  }
  void TearDown() override {
    for (const std::wstring& file : copied_) DeleteFileW(file.c_str());
    for (const std::wstring& folder : folders_) RemoveDirectoryW(folder.c_str());
    OcrCli::TearDown();
  }

 private:
  static void WriteTo(const std::wstring& path, const ByteBuffer& bytes) {
    raii::Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    EXPECT_TRUE(file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  }
  std::vector<std::wstring> copied_;
  std::vector<std::wstring> folders_;
};

TEST_P(OcrCliFails, WithItsMessageAndExitCode) {
  const FailureCase& c = GetParam();
  std::wstring argument;
  switch (c.input) {
    case FailureCase::kNone:
      break;
    case FailureCase::kMissing:
      argument = Quoted(dir_ + L"\\没有这个文件.jpg");
      break;
    case FailureCase::kDirectory:
      argument = Quoted(dir_);
      break;
    case FailureCase::kText:
      argument = Quoted(Write(L"notes.jpg", TextToBytes("just some words, not a picture")));
      break;
    case FailureCase::kHeaderOnly: {
      // What the capture command saves when the clipboard holds no bitmap.
      argument = Quoted(Write(L"识别图片.jpg", bmptest::HeaderOnlyBmp()));
      break;
    }
    case FailureCase::kPicture:
      argument = Quoted(Write(L"识别图片.jpg", MakeBmp(RenderText(L"DejaVu Sans", 16, L"Hello", 200, 40),
                                                          {44, 32, false, false})));
      break;
  }
  const std::wstring tool = c.engine == Engine::kComplete ? ToolPath() : ToolWithEngine(c.engine);
  ToolRun run = RunTool(argument, tool);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  EXPECT_NE(run.err.find(c.messagePart), std::string::npos) << run.err;
  // One line of ours, nothing from the runtime's own logging.
  EXPECT_EQ(run.err.rfind("Windows.Media.Ocr.Cli: ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OcrCliFails,
    ::testing::Values(
        FailureCase{"NoArgument", FailureCase::kNone, Engine::kComplete, kOcrExitUsage, "usage"},
        FailureCase{"MissingFile", FailureCase::kMissing, Engine::kComplete, kOcrExitUnreadable, "cannot read"},
        FailureCase{"DirectoryInsteadOfFile", FailureCase::kDirectory, Engine::kComplete, kOcrExitUnreadable,
                    "cannot read"},
        FailureCase{"NotAPicture", FailureCase::kText, Engine::kComplete, kOcrExitUndecodable, "not a BMP"},
        FailureCase{"HeaderOnlyFile", FailureCase::kHeaderOnly, Engine::kComplete, kOcrExitUndecodable, "no pixels"},
        FailureCase{"RuntimeMissing", FailureCase::kPicture, Engine::kNoRuntime, kOcrExitEngineMissing,
                    "onnxruntime.dll"},
        FailureCase{"DetectionModelMissing", FailureCase::kPicture, Engine::kNoDetection, kOcrExitEngineMissing,
                    "ch_PP-OCRv4_det_infer.onnx"},
        FailureCase{"KeyFileMissing", FailureCase::kPicture, Engine::kNoKeys, kOcrExitEngineMissing,
                    "ppocr_keys_v1.txt"},
        FailureCase{"RuntimeNotLoadable", FailureCase::kPicture, Engine::kBrokenRuntime, kOcrExitEngineFailed,
                    "cannot load"},
        FailureCase{"RecognitionModelDamaged", FailureCase::kPicture, Engine::kBrokenModel, kOcrExitEngineFailed,
                    "ch_PP-OCRv4_rec_infer.onnx: "},
        // An optimised form newer than its model is the one loaded.
        FailureCase{"OptimisedModelDamaged", FailureCase::kPicture, Engine::kBrokenOptimised, kOcrExitEngineFailed,
                    "ch_PP-OCRv4_det_infer.ort: "}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A model put in by hand after the optimised form was made: the optimised
// form is older and is passed over for the model.
TEST_F(OcrCliFails, OptimisedFormOlderThanItsModelIsPassedOver) {
  const std::wstring tool = ToolWithEngine(Engine::kBrokenOptimised);
  const std::wstring folder = tool.substr(0, tool.find_last_of(L'\\'));
  const std::wstring model = folder + L"\\ch_PP-OCRv4_det_infer.onnx";
  raii::Handle file(CreateFileW(model.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                nullptr));
  FILETIME later{};
  GetSystemTimeAsFileTime(&later);
  ULARGE_INTEGER t{};
  t.LowPart = later.dwLowDateTime;
  t.HighPart = later.dwHighDateTime;
  t.QuadPart += 60ULL * 10000000;  // a minute on
  later.dwLowDateTime = t.LowPart;
  later.dwHighDateTime = t.HighPart;
  ASSERT_TRUE(file && SetFileTime(file.Get(), nullptr, nullptr, &later));
  file.Reset();
  const std::wstring picture =
      Write(L"识别图片.jpg", MakeBmp(RenderText(L"DejaVu Sans", 16, L"Hello", 200, 40), {44, 32, false, false}));
  ToolRun run = RunTool(Quoted(picture), tool);
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(kOcrExitOk)) << run.err;
  EXPECT_EQ(run.out, "Hello");
}

}  // namespace
