// The resident engine with the real recogniser: a copy of the tool with its
// engine in a folder of its own, called as the capture command calls it.
// What must hold whatever happens to the engine: the call prints the same
// text it prints in its own process, within the engine's time-out. Every
// engine a test started is ended with the test.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ocr/OcrCli.h"
#include "ocr/OcrPipeFrame.h"
#include "ocr/OcrResident.h"
#include "ocr/OcrResidentRules.h"
#include "platform/Raii.h"
#include "platform/Text.h"
#include "recognizer/CommandRunner.h"
#include "testkit/BmpBuilder.h"
#include "tests/unit/ocr/ToolRun.h"

namespace {

using bmptest::Colours;
using bmptest::MakeBmp;
using ocrtest::RenderText;
using ocrtest::RunTool;
using ocrtest::ToolRun;
using ocrtest::kInProcess;
using ocrtest::kResident;

const wchar_t* const kToolFiles[] = {L"Windows.Media.Ocr.Cli.exe",  L"onnxruntime.dll",
                                     L"ch_PP-OCRv4_det_infer.onnx", L"ch_PP-OCRv4_rec_infer.onnx",
                                     L"ch_PP-OCRv4_det_infer.ort",  L"ch_PP-OCRv4_rec_infer.ort",
                                     L"ppocr_keys_v1.txt"};

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

double SecondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The engine's pipe for the tool, opened as a caller opens it (waiting
// while its instances are busy); a null handle when no engine answers.
raii::Handle OpenEngine(const std::wstring& tool) {
  const std::wstring name = ResidentEnginePipeName(tool);
  for (int attempt = 0; attempt < 100; ++attempt) {
    raii::Handle pipe(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (pipe || GetLastError() != ERROR_PIPE_BUSY) return pipe;
    WaitNamedPipeW(name.c_str(), 100);
  }
  return raii::Handle();
}

// The resident engine's process for the tool, when one answers on its
// pipe (the probe connects and leaves at once; the engine goes on).
raii::Handle EngineProcess(const std::wstring& tool) {
  raii::Handle pipe = OpenEngine(tool);
  ULONG pid = 0;
  if (!pipe || !GetNamedPipeServerProcessId(pipe.Get(), &pid)) return raii::Handle();
  return raii::Handle(
      OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION | PROCESS_SUSPEND_RESUME | SYNCHRONIZE, FALSE, pid));
}

DWORD ProcessId(const raii::Handle& process) { return process ? GetProcessId(process.Get()) : 0; }

bool HasEnded(const raii::Handle& process, DWORD waitMs = 0) {
  return WaitForSingleObject(process.Get(), waitMs) == WAIT_OBJECT_0;
}

// Milliseconds of processor time the process has used.
double CpuMs(const raii::Handle& process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process.Get(), &created, &exited, &kernel, &user)) return 0;
  auto ms = [](const FILETIME& t) { return ((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4; };
  return ms(kernel) + ms(user);
}

// Every thread of the process suspended: it hangs as a wedged engine would.
void Freeze(DWORD pid) {
  raii::Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry)) {
    if (entry.th32OwnerProcessID != pid) continue;
    raii::Handle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID));
    if (thread) SuspendThread(thread.Get());
  }
}

class ResidentEngine : public ::testing::Test {
 protected:
  // One copy of the tool for the suite, in a folder of its own.
  static void SetUpTestSuite() {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    root_ = std::wstring(temp) + L"常驻引擎-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(root_.c_str(), nullptr);
    tool_ = CopyTool(L"tool");
  }
  static void TearDownTestSuite() {
    ocrtest::StopEngines();
    RemoveTree(root_);
  }
  void TearDown() override { ocrtest::StopEngines(); }

  static std::wstring CopyTool(const std::wstring& name) {
    const std::wstring folder = root_ + L"\\" + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring build = ocrtest::ModuleDirectory() + L"\\..";
    for (const wchar_t* file : kToolFiles)
      EXPECT_TRUE(CopyFileW((build + L"\\" + file).c_str(), (folder + L"\\" + file).c_str(), FALSE)) << "copying";
    return folder + L"\\Windows.Media.Ocr.Cli.exe";
  }
  static void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          RemoveTree(folder + L"\\" + name);
        else
          DeleteFileW((folder + L"\\" + name).c_str());
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
  }

  // A picture of the text in a file of the suite's folder.
  static std::wstring Picture(const std::wstring& name, const std::wstring& text, int pixelHeight = 20) {
    const Colours colours = RenderText(L"DejaVu Sans", pixelHeight, text,
                                       40 + pixelHeight * static_cast<int>(text.size()), pixelHeight * 2 + 20);
    return Write(name, MakeBmp(colours, {44, 32, false, false}));
  }
  // Many lines of text: a picture whose recognition takes a while.
  static std::wstring Page(const std::wstring& name) {
    Colours page;
    for (int line = 0; line < 16; ++line) {
      const Colours one = RenderText(L"DejaVu Sans", 18,
                                     L"Line " + std::to_wstring(line + 1) + L" of a page the engine reads slowly", 900, 40);
      if (line == 0) page = one;
      else {
        page.height += one.height;
        page.rgb.insert(page.rgb.end(), one.rgb.begin(), one.rgb.end());
      }
    }
    return Write(name, MakeBmp(page, {44, 32, false, false}));
  }
  static std::wstring Write(const std::wstring& name, const ByteBuffer& bytes) {
    const std::wstring path = root_ + L"\\" + name;
    raii::Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    EXPECT_TRUE(file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    return path;
  }

  // What the call prints in its own process: the text every way must give.
  static std::string InProcessText(const std::wstring& picture, const std::wstring& tool = tool_) {
    const ToolRun run = RunTool(Quoted(picture), tool, kInProcess);
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_FALSE(run.out.empty());
    return run.out;
  }

  static std::wstring root_;
  static std::wstring tool_;
};

std::wstring ResidentEngine::root_;
std::wstring ResidentEngine::tool_;

// Run by the capture command's runner, whose job ends everything in it when
// the command is over: the engine left the job and is still there.
TEST_F(ResidentEngine, OutlivesTheCommandThatStartedIt) {
  const std::wstring picture = Picture(L"hello.bmp", L"Hello World 2026");
  const std::string expected = InProcessText(picture);
  // The interpreter takes the outer quotes off a line that begins with one.
  const CommandOutcome outcome = RunCommand(
      Utf16BytesWithTerminator(L"\"" + QuoteForInterpreter(tool_) + L" " + QuoteForInterpreter(picture) + L"\""));
  ASSERT_EQ(outcome.end, CommandEnd::kEnded);
  EXPECT_EQ(std::string(outcome.output.begin(), outcome.output.end()), expected);
  raii::Handle engine = EngineProcess(tool_);
  ASSERT_TRUE(engine) << "no engine answers after the command";
  EXPECT_FALSE(HasEnded(engine, 1000));
  // The next call is served by it.
  const ToolRun warm = RunTool(Quoted(picture), tool_, kResident);
  EXPECT_EQ(warm.out, expected);
  EXPECT_EQ(ProcessId(EngineProcess(tool_)), ProcessId(engine));
}

TEST_F(ResidentEngine, KilledDuringARequestTheCallRecognisesItself) {
  const std::wstring page = Page(L"page.bmp");
  const std::string expected = InProcessText(page);
  ASSERT_EQ(RunTool(Quoted(Picture(L"warm.bmp", L"Warm up")), tool_, kResident).exitCode, 0u);
  raii::Handle engine = EngineProcess(tool_);
  ASSERT_TRUE(engine);
  const double idleCpu = CpuMs(engine);
  ToolRun run;
  std::thread call([&] { run = RunTool(Quoted(page), tool_, kResident); });
  // The engine is at work once it uses the processor.
  const auto started = std::chrono::steady_clock::now();
  while (CpuMs(engine) < idleCpu + 100 && SecondsSince(started) < 30) Sleep(5);
  const bool working = CpuMs(engine) >= idleCpu + 100;
  TerminateProcess(engine.Get(), 9);
  call.join();
  EXPECT_TRUE(working) << "the engine never started on the request";
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.out, expected);
  EXPECT_LT(SecondsSince(started), kEngineAnswerTimeoutMs / 1000.0) << "the call waited for the time-out";
}

TEST_F(ResidentEngine, ThatNeverAnswersIsGivenUpAtTheTimeOut) {
  const std::wstring picture = Picture(L"hang.bmp", L"Quick brown fox");
  const std::string expected = InProcessText(picture);
  ASSERT_EQ(RunTool(Quoted(picture), tool_, kResident).exitCode, 0u);
  raii::Handle engine = EngineProcess(tool_);
  ASSERT_TRUE(engine);
  Freeze(GetProcessId(engine.Get()));
  const auto started = std::chrono::steady_clock::now();
  const ToolRun run = RunTool(Quoted(picture), tool_, kResident);
  const double seconds = SecondsSince(started);
  TerminateProcess(engine.Get(), 9);
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.out, expected);
  EXPECT_GE(seconds, kEngineAnswerTimeoutMs / 1000.0 - 1);
  EXPECT_LT(seconds, kEngineAnswerTimeoutMs / 1000.0 + 60);
}

// A copy whose files changed is another build: its calls never reach the
// old engine, which ends by itself.
TEST_F(ResidentEngine, OfAnotherBuildIsNeverUsedAndEndsByItself) {
  const std::wstring tool = CopyTool(L"stale");
  const std::wstring picture = Picture(L"stale.bmp", L"Another build");
  const std::string expected = InProcessText(picture, tool);
  ASSERT_EQ(RunTool(Quoted(picture), tool, kResident).out, expected);
  raii::Handle old = EngineProcess(tool);
  ASSERT_TRUE(old);
  const std::wstring oldName = ResidentEnginePipeName(tool);
  // The key file rewritten (the same bytes, a new time): the build changed.
  const std::wstring keys = tool.substr(0, tool.find_last_of(L'\\')) + L"\\ppocr_keys_v1.txt";
  {
    raii::Handle file(CreateFileW(keys.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                  nullptr));
    FILETIME earlier{};
    GetSystemTimeAsFileTime(&earlier);
    earlier.dwHighDateTime -= 100;  // some days back
    ASSERT_TRUE(file && SetFileTime(file.Get(), nullptr, nullptr, &earlier));
  }
  EXPECT_NE(ResidentEnginePipeName(tool), oldName);
  const ToolRun run = RunTool(Quoted(picture), tool, kResident);
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.out, expected);
  raii::Handle current = EngineProcess(tool);
  ASSERT_TRUE(current);
  EXPECT_NE(ProcessId(current), ProcessId(old));
  EXPECT_TRUE(HasEnded(old, 20000)) << "the engine of the old build is still there";
}

// Someone else's pipe under the engine's name: the call sees that the
// server is not the recogniser, trusts nothing it says, and recognises in
// its own process.
TEST_F(ResidentEngine, PipeNameTakenByAnotherProgramIsNotTrusted) {
  const std::wstring picture = Picture(L"taken.bmp", L"Squatter");
  const std::string expected = InProcessText(picture);
  raii::Handle squatter(CreateNamedPipeW(ResidentEnginePipeName(tool_).c_str(),
                                         PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE, PIPE_TYPE_BYTE | PIPE_WAIT,
                                         1, 4096, 4096, 0, nullptr));
  ASSERT_TRUE(squatter);
  std::thread stranger([&] {
    if (ConnectNamedPipe(squatter.Get(), nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
      const ByteBuffer lie = EncodeAnswer({kOcrExitOk, L"a stranger's text", {}});
      DWORD written = 0;
      WriteFile(squatter.Get(), lie.data(), static_cast<DWORD>(lie.size()), &written, nullptr);
    }
  });
  const auto started = std::chrono::steady_clock::now();
  const ToolRun run = RunTool(Quoted(picture), tool_, kResident);
  const double seconds = SecondsSince(started);
  // Unblocks the stranger if the call never connected.
  raii::Handle wake(CreateFileW(ResidentEnginePipeName(tool_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  stranger.join();
  wake.Reset();
  squatter.Reset();
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.out, expected);
  EXPECT_LT(seconds, kEngineAnswerTimeoutMs / 1000.0);
}

TEST_F(ResidentEngine, TwoCallsAtOnceEachGetTheirOwnText) {
  const std::wstring first = Picture(L"first.bmp", L"First caller");
  const std::wstring second = Picture(L"second.bmp", L"Second one 42");
  const std::string firstText = InProcessText(first);
  const std::string secondText = InProcessText(second);
  ASSERT_NE(firstText, secondText);
  // Cold (both find no engine and start one) and then warm.
  for (int round = 0; round < 2; ++round) {
    ToolRun a, b;
    std::thread one([&] { a = RunTool(Quoted(first), tool_, kResident); });
    std::thread two([&] { b = RunTool(Quoted(second), tool_, kResident); });
    one.join();
    two.join();
    EXPECT_EQ(a.out, firstText) << "round " << round << ": " << a.err;
    EXPECT_EQ(b.out, secondText) << "round " << round << ": " << b.err;
  }
}

TEST_F(ResidentEngine, IdleTimeEndsItWithAShortSetting) {
  const std::wstring picture = Picture(L"idle.bmp", L"Idle two seconds");
  ASSERT_EQ(RunTool(Quoted(picture), tool_, L"2").exitCode, 0u);
  const auto answered = std::chrono::steady_clock::now();
  raii::Handle engine = EngineProcess(tool_);
  ASSERT_TRUE(engine) << "no engine after the call";
  EXPECT_TRUE(HasEnded(engine, 30000)) << "the engine did not end after 2 s without a request";
  EXPECT_GE(SecondsSince(answered), 1.5);
}

// The setting 0, from the environment or the command line: no engine, the
// call recognises in its own process as it always did.
TEST_F(ResidentEngine, OffSettingRecognisesInTheCallsOwnProcess) {
  const std::wstring picture = Picture(L"off.bmp", L"Nothing resident");
  for (const auto& [arguments, idle] : {std::pair<std::wstring, const wchar_t*>{Quoted(picture), L"0"},
                                        {L"--engine-idle 0 " + Quoted(picture), L"600"}}) {
    const ToolRun run = RunTool(arguments, tool_, idle);
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.out.find("Nothing"), std::string::npos) << run.out;
    EXPECT_FALSE(WaitNamedPipeW(ResidentEnginePipeName(tool_).c_str(), 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
}

// A malformed or oversized request gets an error, and the engine goes on.
TEST_F(ResidentEngine, RefusesABadRequestAndGoesOn) {
  const std::wstring picture = Picture(L"after.bmp", L"Still serving");
  const std::string expected = InProcessText(picture);
  ASSERT_EQ(RunTool(Quoted(picture), tool_, kResident).exitCode, 0u);
  raii::Handle engine = EngineProcess(tool_);
  ASSERT_TRUE(engine);
  ByteBuffer oversized = EncodeRequest(L"x");
  oversized[4] = oversized[5] = oversized[6] = oversized[7] = 0xFF;
  oversized.resize(kRequestHeaderBytes);
  const std::vector<std::pair<ByteBuffer, std::string>> requests = {
      {TextToBytes("GET / HTTP/1.1\r\n\r\n"), "malformed"}, {oversized, "oversized"}};
  for (const auto& [bytes, word] : requests) {
    raii::Handle pipe = OpenEngine(tool_);
    ASSERT_TRUE(pipe);
    DWORD moved = 0;
    ASSERT_TRUE(WriteFile(pipe.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &moved, nullptr));
    // The header, then exactly the rest it announces.
    ByteBuffer answer(kAnswerHeaderBytes, 0);
    size_t got = 0;
    for (int part = 0; part < 2; ++part) {
      while (got < answer.size() && ReadFile(pipe.Get(), answer.data() + got, static_cast<DWORD>(answer.size() - got),
                                             &moved, nullptr) && moved > 0)
        got += moved;
      const AnswerFrame header = ParseAnswer(answer.data(), got);
      if (header.status == FrameStatus::kNeedMore && header.frameBytes > got) answer.resize(header.frameBytes);
    }
    const AnswerFrame frame = ParseAnswer(answer.data(), got);
    ASSERT_EQ(frame.status, FrameStatus::kComplete) << word;
    EXPECT_EQ(frame.answer.exitCode, kOcrExitUsage);
    EXPECT_NE(CodePageFromWide(frame.answer.text, CP_UTF8).find(word), std::string::npos);
  }
  const ToolRun run = RunTool(Quoted(picture), tool_, kResident);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(ProcessId(EngineProcess(tool_)), ProcessId(engine));
  EXPECT_FALSE(HasEnded(engine));
}

}  // namespace
