// Windows.Media.Ocr.Cli as the capture command uses it: started as a
// process with a file path, its output read back. Pictures are text drawn
// with GDI into a memory bitmap and written in the capture command's BMP
// layout. Recognition runs the real engine beside the tool in the build
// directory; the engine's failures are made with a copy of the tool in a
// folder of its own, with a file of the engine left out or spoiled. Each
// picture and each failure is run in the call's own process (the idle
// setting 0) and through the resident engine, with the same result; every
// engine a test started is ended with the test.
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
#include "tests/unit/ocr/ToolRun.h"

namespace {

using bmptest::BmpShape;
using bmptest::Colours;
using bmptest::MakeBmp;
using ocrtest::ModuleDirectory;
using ocrtest::RenderText;
using ocrtest::RunTool;
using ocrtest::ToolPath;
using ocrtest::ToolRun;
using ocrtest::kInProcess;
using ocrtest::kResident;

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
    ocrtest::StopEngines();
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
  // In the call's own process, then through an engine started by the call
  // (cold), then through the same engine again (warm): the same answer.
  for (const wchar_t* idle : {kInProcess, kResident, kResident}) {
    ToolRun run = RunTool(Quoted(path), ToolPath(), idle);
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kOcrExitOk)) << run.err;
    EXPECT_EQ(run.err, "");
    // Exactly the text: no blank around it, no line break after it (the
    // capture command appends its own).
    EXPECT_EQ(run.out, CodePageFromWide(c.text, GetACP())) << (idle ? "in its own process" : "through the engine");
  }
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
  kBrokenBoth,      // the same, and the detection model spoiled before it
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
    const bool optimisedForms = engine == Engine::kBrokenOptimised || engine == Engine::kBrokenBoth;
    for (const auto& [name, leftOutBy] : files) {
      const std::wstring to = folder + L"\\" + name;
      copied_.push_back(to);
      // The optimised forms are there only when asked for; without them the
      // tool reads the models themselves.
      const bool optimisedForm = leftOutBy == Engine::kBrokenOptimised;
      if (optimisedForm && !optimisedForms) continue;
      if (!optimisedForm && engine == leftOutBy && leftOutBy != Engine::kComplete) continue;
      EXPECT_TRUE(CopyFileW((build + L"\\" + name).c_str(), to.c_str(), FALSE)) << "cannot copy the tool's files";
    }
    const ByteBuffer junk = TextToBytes("not what its name says");
    if (engine == Engine::kBrokenRuntime) WriteTo(folder + L"\\onnxruntime.dll", junk);
    if (engine == Engine::kBrokenModel) WriteTo(folder + L"\\ch_PP-OCRv4_rec_infer.onnx", junk);
    // The model first: the optimised form must not be older than it, or it
    // would be passed over unread.
    if (engine == Engine::kBrokenBoth) WriteTo(folder + L"\\ch_PP-OCRv4_det_infer.onnx", junk);
    if (optimisedForms) WriteTo(folder + L"\\ch_PP-OCRv4_det_infer.ort", junk);
    folders_.push_back(folder);
    return folder + L"\\Windows.Media.Ocr.Cli.exe";
  }
  void TearDown() override {
    // The engines first: one running from a copy holds its files.
    ocrtest::StopEngines();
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
  std::string inProcessError;
  for (const wchar_t* idle : {kInProcess, kResident}) {
    ToolRun run = RunTool(argument, tool, idle);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.messagePart), std::string::npos) << run.err;
    // One line of ours, nothing from the runtime's own logging.
    EXPECT_EQ(run.err.rfind("Windows.Media.Ocr.Cli: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.out, "");
    // The engine's way says it in the very same words.
    if (idle == kInProcess) inProcessError = run.err;
    else EXPECT_EQ(run.err, inProcessError);
  }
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
        // A damaged optimised form is passed over for its model, and named
        // when the model fails too.
        FailureCase{"OptimisedFormAndModelDamaged", FailureCase::kPicture, Engine::kBrokenBoth, kOcrExitEngineFailed,
                    "ch_PP-OCRv4_det_infer.onnx: "},
        FailureCase{"OptimisedFormNamedWhenNothingWorks", FailureCase::kPicture, Engine::kBrokenBoth,
                    kOcrExitEngineFailed, "(skipped ch_PP-OCRv4_det_infer.ort: "}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A damaged optimised form (a truncated or spoiled .ort) is treated like a
// missing one: the model beside it is read, and nothing is said.
TEST_F(OcrCliFails, DamagedOptimisedFormIsPassedOverForItsModel) {
  const std::wstring tool = ToolWithEngine(Engine::kBrokenOptimised);
  const std::wstring picture =
      Write(L"识别图片.jpg", MakeBmp(RenderText(L"DejaVu Sans", 16, L"Hello", 200, 40), {44, 32, false, false}));
  for (const wchar_t* idle : {kInProcess, kResident}) {
    ToolRun run = RunTool(Quoted(picture), tool, idle);
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(kOcrExitOk)) << run.err;
    EXPECT_EQ(run.out, "Hello");
    EXPECT_EQ(run.err, "");
  }
}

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
