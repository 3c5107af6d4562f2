// The resident engine with the real recogniser: copies of the tool with its
// engine in folders of their own, called as the capture command calls them,
// and treated as a hostile or unlucky caller would (silent connections, a
// frozen engine, a caller that leaves, long and case-folded folders, files
// replaced while the engine runs, names taken first). What must hold
// whatever happens to the engine: the call prints the same text it prints
// in its own process, in about the time that takes, and an engine gone
// wrong is not waited for twice. Every engine a test started is ended with
// the test.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ocr/OcrCli.h"
#include "ocr/OcrEngineCopy.h"
#include "ocr/OcrPipeFrame.h"
#include "ocr/OcrRequest.h"
#include "ocr/OcrResident.h"
#include "ocr/OcrResidentRules.h"
#include "platform/Paths.h"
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

// A call served by an engine peaks at about 9 MB of working set, one that
// recognised in its own process at 80 MB or more (measured under Wine).
constexpr double kOwnProcessPeakMb = 40;

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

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
  return raii::Handle(OpenProcess(
      PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_SUSPEND_RESUME | SYNCHRONIZE, FALSE,
      pid));
}

DWORD ProcessId(const raii::Handle& process) { return process ? GetProcessId(process.Get()) : 0; }

bool HasEnded(const raii::Handle& process, DWORD waitMs = 0) {
  return WaitForSingleObject(process.Get(), waitMs) == WAIT_OBJECT_0;
}

// True when no engine answers for the tool's build.
bool NoEngineAnswers(const std::wstring& tool) {
  return !WaitNamedPipeW(ResidentEnginePipeName(tool).c_str(), 1) && GetLastError() == ERROR_FILE_NOT_FOUND;
}

// The process's working set, in MB. (Its processor time is no measure
// here. Wine: GetProcessTimes of another process does not move while it
// runs.)
double WorkingSetMb(const raii::Handle& process) {
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  return GetProcessMemoryInfo(process.Get(), &memory, sizeof memory) ? memory.WorkingSetSize / 1048576.0 : 0;
}

// Sends the engine a request for the picture as a caller does and reads
// its first reply, queued or started: the caller then leaves, dropping or
// cancelling the request. Whether the engine was busy with another
// caller's picture (it had to queue this one); false without a reply.
bool EngineWasBusy(const std::wstring& tool, const std::wstring& picture) {
  raii::Handle pipe = OpenEngine(tool);
  const ByteBuffer request = EncodeRequest(picture);
  ByteBuffer reply(kProgressBytes, 0);
  DWORD moved = 0;
  if (!pipe || !WriteFile(pipe.Get(), request.data(), static_cast<DWORD>(request.size()), &moved, nullptr) ||
      !ReadFile(pipe.Get(), reply.data(), static_cast<DWORD>(reply.size()), &moved, nullptr))
    return false;
  const ReplyFrame frame = ParseReply(reply.data(), moved);
  return frame.status == FrameStatus::kComplete && frame.isProgress && frame.progress == EngineProgress::kQueued;
}

// Sends the engine a request for the picture as a caller does, and leaves
// once the engine has started on it. False when it never said so.
bool LeaveOnceStarted(const std::wstring& tool, const std::wstring& picture) {
  raii::Handle pipe = OpenEngine(tool);
  const ByteBuffer request = EncodeRequest(picture);
  DWORD moved = 0;
  if (!pipe || !WriteFile(pipe.Get(), request.data(), static_cast<DWORD>(request.size()), &moved, nullptr))
    return false;
  for (;;) {
    ByteBuffer reply(kProgressBytes, 0);
    if (!ReadFile(pipe.Get(), reply.data(), static_cast<DWORD>(reply.size()), &moved, nullptr)) return false;
    const ReplyFrame frame = ParseReply(reply.data(), moved);
    if (frame.status != FrameStatus::kComplete || !frame.isProgress) return false;
    if (frame.progress == EngineProgress::kStarted) break;
  }
  // Into the page's runs, then gone.
  Sleep(300);
  return true;
}

// The threads of the process.
int ThreadCount(DWORD pid) {
  raii::Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry))
    count += entry.th32OwnerProcessID == pid ? 1 : 0;
  return count;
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

// The peak working set a call reported with --timings; -1 without one.
double PeakMb(const ToolRun& run) {
  const size_t at = run.err.find("peak-working-set-mb ");
  return at == std::string::npos ? -1 : std::atof(run.err.c_str() + at + 20);
}

// The call was answered by an engine, not in its own process.
bool ServedByEngine(const ToolRun& run) {
  const double peak = PeakMb(run);
  return peak > 0 && peak < kOwnProcessPeakMb;
}

// The key file with the lines of "e" and "o" swapped: the same size, and
// every e and o printed as the other.
ByteBuffer SwappedKeys(ByteBuffer keys) {
  const std::string text(keys.begin(), keys.end());
  const size_t e = text.find("\ne\n"), o = text.find("\no\n");
  EXPECT_NE(e, std::string::npos);
  EXPECT_NE(o, std::string::npos);
  if (e != std::string::npos && o != std::string::npos) std::swap(keys[e + 1], keys[o + 1]);
  return keys;
}

ByteBuffer ReadBytes(const std::wstring& path) {
  raii::Handle file(CreateFileW(ExtendedLengthPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.Get(), &size)) return ByteBuffer();
  ByteBuffer bytes(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  if (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) return ByteBuffer();
  bytes.resize(got);
  return bytes;
}

bool WriteBytes(const std::wstring& path, const ByteBuffer& bytes) {
  raii::Handle file(
      CreateFileW(ExtendedLengthPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD written = 0;
  return file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// A file's three times, read and set.
struct FileTimes {
  FILETIME created{}, accessed{}, written{};
};

FileTimes TimesOf(const std::wstring& path) {
  FileTimes times;
  raii::Handle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                nullptr));
  EXPECT_TRUE(file && GetFileTime(file.Get(), &times.created, &times.accessed, &times.written));
  return times;
}

bool SetTimes(const std::wstring& path, const FileTimes& times) {
  raii::Handle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                nullptr));
  return file && SetFileTime(file.Get(), &times.created, &times.accessed, &times.written);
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

  // A copy of the build's tool and engine files (all of them, or all but
  // the optimised forms of the models) in the folder, made with every
  // folder on the way; the copied tool.
  static std::wstring CopyToolTo(const std::wstring& folder, bool optimisedForms = true) {
    for (size_t at = root_.size(); at != std::wstring::npos; at = folder.find(L'\\', at + 1))
      CreateDirectoryW(ExtendedLengthPath(folder.substr(0, at)).c_str(), nullptr);
    CreateDirectoryW(ExtendedLengthPath(folder).c_str(), nullptr);
    for (const std::wstring& file : BuildFilesOf(ocrtest::ToolPath())) {
      const std::wstring name = file.substr(file.find_last_of(L'\\') + 1);
      if (!optimisedForms && name.size() > 4 && name.compare(name.size() - 4, 4, L".ort") == 0) continue;
      EXPECT_TRUE(CopyFileW(file.c_str(), ExtendedLengthPath(folder + L"\\" + name).c_str(), FALSE)) << "copying";
    }
    return folder + L"\\Windows.Media.Ocr.Cli.exe";
  }
  static std::wstring CopyTool(const std::wstring& name) { return CopyToolTo(root_ + L"\\" + name); }

  static void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(ExtendedLengthPath(folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          RemoveTree(folder + L"\\" + name);
        else
          DeleteFileW(ExtendedLengthPath(folder + L"\\" + name).c_str());
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    RemoveDirectoryW(ExtendedLengthPath(folder).c_str());
  }

  // A picture of the text in a file of the suite's folder.
  static std::wstring Picture(const std::wstring& name, const std::wstring& text, int pixelHeight = 20) {
    const Colours colours = RenderText(L"DejaVu Sans", pixelHeight, text,
                                       40 + pixelHeight * static_cast<int>(text.size()), pixelHeight * 2 + 20);
    return Write(name, MakeBmp(colours, {44, 32, false, false}));
  }
  // Lines of text, `lines` of them `width` wide: a picture whose
  // recognition takes a while.
  static std::wstring Page(const std::wstring& name, int lines = 16, int width = 900) {
    Colours page;
    for (int line = 0; line < lines; ++line) {
      const Colours one = RenderText(
          L"DejaVu Sans", 18,
          L"Line " + std::to_wstring(line + 1) + L" of a page the engine reads slowly, in one long row of words",
          width, 40);
      if (line == 0) {
        page = one;
      } else {
        page.height += one.height;
        page.rgb.insert(page.rgb.end(), one.rgb.begin(), one.rgb.end());
      }
    }
    return Write(name, MakeBmp(page, {44, 32, false, false}));
  }
  static std::wstring Write(const std::wstring& name, const ByteBuffer& bytes) {
    const std::wstring path = root_ + L"\\" + name;
    EXPECT_TRUE(WriteBytes(path, bytes));
    return path;
  }

  // The engine a call of the picture through the tool started, warm.
  static raii::Handle WarmEngine(const std::wstring& picture, const std::wstring& tool = tool_) {
    const ToolRun run = RunTool(Quoted(picture), tool, kResident);
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    return EngineProcess(tool);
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
  const ToolRun warm = RunTool(L"--timings " + Quoted(picture), tool_, kResident);
  EXPECT_EQ(warm.out, expected);
  EXPECT_TRUE(ServedByEngine(warm)) << warm.err;
  EXPECT_EQ(ProcessId(EngineProcess(tool_)), ProcessId(engine));
}

TEST_F(ResidentEngine, KilledDuringARequestTheCallRecognisesItself) {
  const std::wstring page = Page(L"page.bmp");
  const std::wstring probe = Picture(L"probe.bmp", L"Probe");
  const std::string expected = InProcessText(page);
  raii::Handle engine = WarmEngine(probe);
  ASSERT_TRUE(engine);
  ToolRun run;
  std::thread call([&] { run = RunTool(Quoted(page), tool_, kResident); });
  // The engine is at work on the page once a probe has to queue behind it.
  const auto started = std::chrono::steady_clock::now();
  bool working = false;
  while (!working && SecondsSince(started) < 30) {
    working = EngineWasBusy(tool_, probe);
    if (!working) Sleep(20);
  }
  const auto killed = std::chrono::steady_clock::now();
  TerminateProcess(engine.Get(), 9);
  call.join();
  EXPECT_TRUE(working) << "the engine never started on the request";
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.out, expected);
  // The broken pipe told the call at once: it did not wait out its bound.
  EXPECT_LT(SecondsSince(killed), ReplyWaitMs(CallPhase::kStarted, 900 * 640) / 1000.0);
}

// A frozen engine gives no reply: the call that finds it recognises in its
// own process and ends it, so the next call starts a fresh engine instead
// of waiting again.
TEST_F(ResidentEngine, FrozenIsEndedByTheCallThatFindsIt) {
  const std::wstring picture = Picture(L"hang.bmp", L"Quick brown fox");
  const std::string expected = InProcessText(picture);
  raii::Handle engine = WarmEngine(picture);
  ASSERT_TRUE(engine);
  Freeze(GetProcessId(engine.Get()));
  const auto started = std::chrono::steady_clock::now();
  const ToolRun run = RunTool(Quoted(picture), tool_, kResident);
  const double seconds = SecondsSince(started);
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.out, expected);
  EXPECT_GE(seconds, kFirstReplyWaitMs / 1000.0 - 0.5);
  EXPECT_LT(seconds, kFirstReplyWaitMs / 1000.0 + 20) << "the call waited for more than the engine's reply";
  EXPECT_TRUE(HasEnded(engine, 10000)) << "the frozen engine is still there";
  TerminateProcess(engine.Get(), 9);
  const ToolRun next = RunTool(L"--timings " + Quoted(picture), tool_, kResident);
  EXPECT_EQ(next.out, expected);
  raii::Handle fresh = EngineProcess(tool_);
  EXPECT_TRUE(fresh);
  EXPECT_NE(ProcessId(fresh), ProcessId(engine));
}

// A stop ends an engine that no longer answers, and says so with 0; with
// no engine there, a stop has nothing to do and says 0 too.
TEST_F(ResidentEngine, FrozenIsEndedByAStop) {
  raii::Handle engine = WarmEngine(Picture(L"stop.bmp", L"Stop me"));
  ASSERT_TRUE(engine);
  Freeze(GetProcessId(engine.Get()));
  const ToolRun stop = RunTool(L"--stop-engine", tool_);
  EXPECT_EQ(stop.exitCode, 0u) << stop.err;
  EXPECT_EQ(stop.err, "");
  EXPECT_TRUE(HasEnded(engine, 1000)) << "the stop said 0 with the engine still there";
  TerminateProcess(engine.Get(), 9);
  EXPECT_TRUE(NoEngineAnswers(tool_));
  const ToolRun again = RunTool(L"--stop-engine", tool_);
  EXPECT_EQ(again.exitCode, 0u) << again.err;
}

// Connections that say nothing hold the engine's few instances only until
// their deadline, cost it no reload and no thread each, and a real call
// made in the middle of them is served by the engine.
TEST_F(ResidentEngine, SilentConnectionsDelayACallOnlyByTheirDeadline) {
  const std::wstring picture = Picture(L"flood.bmp", L"Through the flood");
  const std::string expected = InProcessText(picture);
  raii::Handle engine = WarmEngine(picture);
  ASSERT_TRUE(engine);
  const std::wstring name = ResidentEnginePipeName(tool_);
  // A burst of up to 150 connections, until every instance is taken, each
  // kept open and silent.
  std::vector<raii::Handle> silent;
  std::chrono::steady_clock::time_point firstConnected;
  for (int i = 0; i < 150 && silent.size() < kEngineInstances; ++i) {
    raii::Handle pipe(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!pipe) {
      Sleep(10);
      continue;
    }
    if (silent.empty()) firstConnected = std::chrono::steady_clock::now();
    silent.push_back(std::move(pipe));
  }
  ASSERT_EQ(silent.size(), static_cast<size_t>(kEngineInstances));
  raii::Handle more(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(more) << "more connections at once than the engine's instances";
  const int threads = ThreadCount(GetProcessId(engine.Get()));
  const auto started = std::chrono::steady_clock::now();
  const ToolRun run = RunTool(L"--timings " + Quoted(picture), tool_, kResident);
  const double seconds = SecondsSince(started);
  EXPECT_EQ(run.out, expected);
  EXPECT_TRUE(ServedByEngine(run)) << "the call recognised in its own process: " << run.err;
  // No instance is free before the first silent connection's deadline;
  // the call is served soon after it, far before the busy wait's end.
  EXPECT_GE(SecondsSince(firstConnected), kRequestWaitMs / 1000.0 - 0.1);
  EXPECT_LT(seconds, kBusyWaitMs / 1000.0);
  silent.clear();
  // Neither a thread nor memory per connection.
  EXPECT_LE(threads, 40);
  EXPECT_LE(WorkingSetMb(engine), kIdleWorkingSetBytes / 1048576.0);
  EXPECT_EQ(ProcessId(EngineProcess(tool_)), ProcessId(engine));
}

// A caller that goes while its page is read: the engine stops working for
// it, so that a line asked for right after is read at once rather than
// after the rest of the page, and the next call of the page gets its text.
TEST_F(ResidentEngine, StopsWorkingForACallerThatLeavesMidPage) {
  const std::wstring page = Page(L"leave.bmp", 38, 1920);
  const std::wstring line = Picture(L"line.bmp", L"After the page");
  const std::string lineText = InProcessText(line);
  // The engine warm with the page: fully optimised already, and the text
  // the page gives.
  const ToolRun first = RunTool(Quoted(page), tool_, kResident);
  ASSERT_EQ(first.exitCode, 0u) << first.err;
  raii::Handle engine = EngineProcess(tool_);
  ASSERT_TRUE(engine);
  ASSERT_TRUE(LeaveOnceStarted(tool_, page));
  const auto lineStarted = std::chrono::steady_clock::now();
  const ToolRun after = RunTool(L"--timings " + Quoted(line), tool_, kResident);
  const double lineSeconds = SecondsSince(lineStarted);
  EXPECT_EQ(after.out, lineText);
  EXPECT_TRUE(ServedByEngine(after)) << after.err;
  const auto pageStarted = std::chrono::steady_clock::now();
  const ToolRun whole = RunTool(L"--timings " + Quoted(page), tool_, kResident);
  const double pageSeconds = SecondsSince(pageStarted);
  EXPECT_EQ(whole.out, first.out);
  EXPECT_TRUE(ServedByEngine(whole)) << whole.err;
  EXPECT_EQ(ProcessId(EngineProcess(tool_)), ProcessId(engine));
  EXPECT_LT(lineSeconds, pageSeconds / 2) << "the line waited for the page of the caller that left ("
                                          << pageSeconds << " s a page)";
}

// Two builds whose files have the same sizes and times and differ only in
// the key file's contents print differently, and each is served its own
// text: the same folder named in two cases (one folder on a case-folding
// file system), its key file rewritten in place with its times set back;
// then two folders side by side.
TEST_F(ResidentEngine, BuildsThatDifferOnlyInAKeyFileEachGetTheirOwnText) {
  const std::wstring picture = Picture(L"keys.bmp", L"Hello over there");
  const std::wstring upper = CopyTool(L"Case");
  const std::wstring lower = root_ + L"\\case\\Windows.Media.Ocr.Cli.exe";
  const std::wstring keys = FolderOf(upper) + L"\\ppocr_keys_v1.txt";
  const ByteBuffer original = ReadBytes(keys);
  const std::string plain = InProcessText(picture, upper);
  const ToolRun before = RunTool(Quoted(picture), upper, kResident);
  EXPECT_EQ(before.out, plain);
  raii::Handle oldEngine = EngineProcess(upper);
  ASSERT_TRUE(oldEngine);
  // Rewritten in place, the same size and all three times as before.
  const FileTimes times = TimesOf(keys);
  ASSERT_TRUE(WriteBytes(keys, SwappedKeys(original)));
  ASSERT_TRUE(SetTimes(keys, times));
  const std::string swapped = InProcessText(picture, lower);
  ASSERT_NE(swapped, plain);
  const ToolRun after = RunTool(L"--timings " + Quoted(picture), lower, kResident);
  EXPECT_EQ(after.out, swapped) << "another build's engine answered";
  EXPECT_TRUE(ServedByEngine(after)) << after.err;
  EXPECT_NE(ResidentEnginePipeName(lower), ResidentEnginePipeName(tool_));

  // Side by side: the first folder keeps the swapped keys, the second the
  // build's, with the first one's times.
  const std::wstring other = CopyTool(L"other");
  ASSERT_TRUE(SetTimes(FolderOf(other) + L"\\ppocr_keys_v1.txt", times));
  ToolRun a, b;
  std::thread one([&] { a = RunTool(Quoted(picture), lower, kResident); });
  std::thread two([&] { b = RunTool(Quoted(picture), other, kResident); });
  one.join();
  two.join();
  EXPECT_EQ(a.out, swapped);
  EXPECT_EQ(b.out, plain);
  EXPECT_TRUE(HasEnded(oldEngine, 20000)) << "the engine of the replaced key file is still there";
}

// Every file of the tool replaced or deleted through the system's calls
// while its engine runs (and a connection sits silent on it): each call
// succeeds, the engine of the old files ends, and the next call is served
// by the new ones.
TEST_F(ResidentEngine, FilesReplacedWhileItRunsAreNeverHeldAndServeTheNextCall) {
  const std::wstring tool = CopyTool(L"replaced");
  const std::wstring folder = FolderOf(tool);
  const std::wstring build = FolderOf(ocrtest::ToolPath());
  const std::wstring picture = Picture(L"replace.bmp", L"Hello once more");
  const std::string plain = InProcessText(picture, tool);
  ASSERT_EQ(RunTool(Quoted(picture), tool, kResident).out, plain);
  raii::Handle oldEngine = EngineProcess(tool);
  ASSERT_TRUE(oldEngine);
  raii::Handle silent(CreateFileW(ResidentEnginePipeName(tool).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(silent);
  const std::wstring swappedKeys = root_ + L"\\swapped-keys.txt";
  ASSERT_TRUE(WriteBytes(swappedKeys, SwappedKeys(ReadBytes(folder + L"\\ppocr_keys_v1.txt"))));
  for (const wchar_t* name : {L"Windows.Media.Ocr.Cli.exe", L"onnxruntime.dll", L"ch_PP-OCRv4_rec_infer.onnx"}) {
    EXPECT_TRUE(CopyFileW((build + L"\\" + name).c_str(), (folder + L"\\" + name).c_str(), FALSE))
        << "copying over " << std::string(name, name + wcslen(name)) << ": error " << GetLastError();
  }
  EXPECT_TRUE(MoveFileExW(swappedKeys.c_str(), (folder + L"\\ppocr_keys_v1.txt").c_str(), MOVEFILE_REPLACE_EXISTING))
      << GetLastError();
  for (const wchar_t* name : {L"ch_PP-OCRv4_det_infer.ort", L"ch_PP-OCRv4_rec_infer.ort"})
    EXPECT_TRUE(DeleteFileW((folder + L"\\" + name).c_str())) << GetLastError();
  const std::string swapped = InProcessText(picture, tool);
  ASSERT_NE(swapped, plain);
  EXPECT_TRUE(HasEnded(oldEngine, 20000)) << "the engine of the old files is still there";
  const ToolRun cold = RunTool(Quoted(picture), tool, kResident);
  EXPECT_EQ(cold.out, swapped);
  const ToolRun warm = RunTool(L"--timings " + Quoted(picture), tool, kResident);
  EXPECT_EQ(warm.out, swapped);
  EXPECT_TRUE(ServedByEngine(warm)) << warm.err;
}

// A tool folder too long for a current directory or a program's start:
// the call (here the test process in the tool's place, since under Wine no
// program starts another from such a folder) starts its engine from the
// build's copies in a short folder, and gets the same text as a call in
// its own process. The longer folder holds another build (no optimised
// forms), so its copies are made from the long paths.
TEST_F(ResidentEngine, ToolFoldersOfAnyLengthAreServed) {
  const std::wstring picture = Picture(L"long.bmp", L"A long way down");
  for (const size_t length : {size_t{294}, size_t{1000}}) {
    SCOPED_TRACE(length);
    std::wstring folder = root_ + L"\\long";
    while (folder.size() < length) folder += L"\\" + std::wstring(std::min<size_t>(100, length - folder.size()), L'd');
    folder.resize(length);
    ASSERT_NE(folder.back(), L'\\');
    const std::wstring tool = CopyToolTo(folder, length < 1000);
    ASSERT_TRUE(NoEngineAnswers(tool));
    EngineHolder own;
    own.folder = folder;
    const EngineAnswer inProcess = RecognizePictureFile(picture, &own);
    ASSERT_EQ(inProcess.exitCode, kOcrExitOk) << CodePageFromWide(inProcess.text, CP_UTF8);
    own.engine.reset();
    for (int call = 0; call < 2; ++call) {
      EngineAnswer answer;
      ASSERT_TRUE(AskResidentEngine(tool, picture, kDefaultIdleSeconds, &answer)) << "call " << call;
      EXPECT_EQ(answer.text, inProcess.text);
    }
    raii::Handle engine = EngineProcess(tool);
    ASSERT_TRUE(engine);
    std::wstring image(32768, L'\0');
    DWORD units = static_cast<DWORD>(image.size());
    ASSERT_TRUE(QueryFullProcessImageNameW(engine.Get(), 0, &image[0], &units));
    EXPECT_LT(units, static_cast<DWORD>(MAX_PATH));
    std::wstring error;
    EXPECT_EQ(StopResidentEngine(tool, &error), 0) << CodePageFromWide(error, CP_UTF8);
    EXPECT_TRUE(HasEnded(engine, 1000));
    RemoveTree(root_ + L"\\long");
  }
}

// Someone else's pipe under the engine's name: the call sees that the
// server is not the recogniser, trusts nothing it says, and recognises in
// its own process; a pipe of theirs kept busy is not waited for.
TEST_F(ResidentEngine, PipeNameTakenByAnotherProgramIsNotTrusted) {
  const std::wstring picture = Picture(L"taken.bmp", L"Squatter");
  const std::string expected = InProcessText(picture);
  for (const bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "kept busy" : "listening");
    raii::Handle squatter(CreateNamedPipeW(ResidentEnginePipeName(tool_).c_str(),
                                           PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                           PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr));
    ASSERT_TRUE(squatter);
    raii::Handle own;
    if (busy) {
      own.Reset(CreateFileW(ResidentEnginePipeName(tool_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr));
      ASSERT_TRUE(own);
    }
    std::thread stranger([&] {
      if (busy) return;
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
    own.Reset();
    squatter.Reset();
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(run.out, expected);
    EXPECT_LT(seconds, kBusyWaitMs / 1000.0);
  }
}

// The engine's named objects made by someone else first: no engine serves
// the name (an engine that found its stop event already made would be one
// anyone could stop), and the calls go on in their own process.
TEST_F(ResidentEngine, NamesMadeBySomeoneElseFirstAreNeverUsed) {
  const std::wstring picture = Picture(L"names.bmp", L"Names taken");
  const std::string expected = InProcessText(picture);
  const std::wstring pipe = ResidentEnginePipeName(tool_);
  const std::wstring base = L"Local\\" + pipe.substr(pipe.find_last_of(L'\\') + 1);
  for (const wchar_t* kind : {L"engine", L"stop"}) {
    SCOPED_TRACE(std::string(kind, kind + wcslen(kind)));
    const std::wstring name = base + L"." + kind;
    raii::Handle taken(std::wstring(kind) == L"engine" ? CreateMutexW(nullptr, FALSE, name.c_str())
                                                       : CreateEventW(nullptr, FALSE, FALSE, name.c_str()));
    ASSERT_TRUE(taken);
    for (int call = 0; call < 2; ++call) {
      const ToolRun run = RunTool(Quoted(picture), tool_, kResident);
      EXPECT_EQ(run.exitCode, 0u) << run.err;
      EXPECT_EQ(run.out, expected);
      EXPECT_TRUE(NoEngineAnswers(tool_));
    }
  }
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
    EXPECT_TRUE(NoEngineAnswers(tool_));
  }
}

// A malformed or oversized request gets an error, and the engine goes on.
TEST_F(ResidentEngine, RefusesABadRequestAndGoesOn) {
  const std::wstring picture = Picture(L"after.bmp", L"Still serving");
  const std::string expected = InProcessText(picture);
  raii::Handle engine = WarmEngine(picture);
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
