// The resident engine and the call's side of it.
//
// The engine's main thread makes its named objects and kEngineInstances
// pipe instances, starts the one recogniser thread, waits for callers on
// all the instances at once, and looks once a second at the rules that end
// it (OcrResidentRules.h). Each caller gets a thread of its own, which goes
// when the caller has been served (an idle engine keeps no thread per
// instance); when the engine ends, the callers being served are served to
// the end, then the recogniser ends, and all are joined before anything
// they use goes. A caller's thread reads its request (within
// kRequestWaitMs), hands the picture to the recogniser and says when it
// starts on it, answers, and waits for the caller to close. The recogniser
// reads one picture at a time, in the order they came: the engine is
// shared, and two recognitions at once would only split the same cores and
// double the memory; one thread, too, keeps one deep stack. From the
// request on, a read is kept pending on the pipe: it completes when the
// caller goes, and a caller gone before its picture is done has it dropped
// from the queue or its recognition cancelled. Every wait on the pipe has a
// deadline, on both sides: overlapped I/O, cancelled when the deadline
// passes.
#include "ocr/OcrResident.h"

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ocr/OcrCli.h"
#include "ocr/OcrEngineCopy.h"
#include "ocr/OcrModels.h"
#include "ocr/OcrRequest.h"
#include "ocr/OcrResidentRules.h"
#include "ocr/OcrSecurity.h"
#include "platform/Paths.h"
#include "platform/Raii.h"

namespace {

// Bytes the pipe buffers in each direction; an answer longer than this is
// written as the caller reads.
constexpr DWORD kPipeBufferBytes = 64 * 1024;
// How long the engine waits for a caller to take a reply, and for the
// caller to close after its answer.
constexpr DWORD kReplyWriteMs = 10000;
constexpr DWORD kCloseWaitMs = 5000;
// How often the engine's main thread looks at its rules.
constexpr DWORD kRuleCheckMs = 1000;
// How long a call looks for another engine's pipe after the engine it
// started ended without one, while that other engine holds the name.
constexpr std::uint64_t kLostStartWaitMs = 2000;
// How long a stop waits for the engine to end by itself, and then for the
// end it forced.
constexpr DWORD kStopWaitMs = 10000;
constexpr DWORD kEndWaitMs = 5000;
// The exit code of an engine that a call or a stop ended.
constexpr UINT kEndedExitCode = 0xE4D;

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

std::wstring FileNameOf(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

std::uint64_t Now() { return GetTickCount64(); }

DWORD Remaining(std::uint64_t deadline) {
  const std::uint64_t now = Now();
  return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

// --- the pipe ---------------------------------------------------------

enum class Io { kDone, kBroken, kTimedOut };

// One overlapped read or write of up to n bytes that ends by the deadline,
// the count moved in *moved (the operation is cancelled and waited for when
// the deadline passes, so its buffer may go).
Io Transfer(HANDLE pipe, bool write, std::uint8_t* buffer, DWORD n, std::uint64_t deadline, DWORD* moved) {
  *moved = 0;
  raii::Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return Io::kBroken;
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.Get();
  const BOOL done =
      write ? WriteFile(pipe, buffer, n, moved, &overlapped) : ReadFile(pipe, buffer, n, moved, &overlapped);
  if (!done && GetLastError() != ERROR_IO_PENDING) return Io::kBroken;
  bool late = false;
  if (WaitForSingleObject(event.Get(), Remaining(deadline)) != WAIT_OBJECT_0) {
    late = true;
    CancelIoEx(pipe, &overlapped);
  }
  if (GetOverlappedResult(pipe, &overlapped, moved, TRUE) && *moved > 0) return Io::kDone;
  return late ? Io::kTimedOut : Io::kBroken;
}

Io ReadExactly(HANDLE pipe, std::uint8_t* buffer, size_t n, std::uint64_t deadline) {
  for (size_t done = 0; done < n;) {
    DWORD got = 0;
    const Io io = Transfer(pipe, false, buffer + done, static_cast<DWORD>(std::min<size_t>(n - done, 1 << 20)),
                           deadline, &got);
    if (io != Io::kDone) return io;
    done += got;
  }
  return Io::kDone;
}

Io WriteAll(HANDLE pipe, const ByteBuffer& bytes, std::uint64_t deadline) {
  for (size_t done = 0; done < bytes.size();) {
    DWORD put = 0;
    const Io io = Transfer(pipe, true, const_cast<std::uint8_t*>(bytes.data()) + done,
                           static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20)), deadline, &put);
    if (io != Io::kDone) return io;
    done += put;
  }
  return Io::kDone;
}

// Reads one message exactly as long as the parser says it is: its first
// bytes, then as much more as each parse asks for. Every length the parser
// asks for it has checked against its bound.
template <typename Frame, typename Parse>
Io ReadFrame(HANDLE pipe, Parse parse, size_t firstBytes, std::uint64_t deadline, Frame* frame) {
  ByteBuffer bytes(firstBytes, 0);
  Io io = ReadExactly(pipe, bytes.data(), bytes.size(), deadline);
  while (io == Io::kDone) {
    *frame = parse(bytes.data(), bytes.size());
    if (frame->status != FrameStatus::kNeedMore || frame->frameBytes <= bytes.size()) break;
    const size_t have = bytes.size();
    bytes.resize(frame->frameBytes);
    io = ReadExactly(pipe, bytes.data() + have, bytes.size() - have, deadline);
  }
  return io;
}

// A read kept pending on the pipe while a caller is served: the caller
// sends nothing after its request, so the read completes when it goes
// (or sends what it should not). Cancelled and waited for when the watch
// ends.
class CallerWatch {
 public:
  explicit CallerWatch(HANDLE pipe) : pipe_(pipe), gone_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!gone_) return;
    overlapped_.hEvent = gone_.Get();
    DWORD got = 0;
    if (ReadFile(pipe_, &byte_, 1, &got, &overlapped_) || GetLastError() != ERROR_IO_PENDING) {
      SetEvent(gone_.Get());
      return;
    }
    pending_ = true;
  }
  ~CallerWatch() {
    if (!pending_) return;
    CancelIoEx(pipe_, &overlapped_);
    DWORD got = 0;
    GetOverlappedResult(pipe_, &overlapped_, &got, TRUE);
  }
  CallerWatch(const CallerWatch&) = delete;
  CallerWatch& operator=(const CallerWatch&) = delete;
  explicit operator bool() const { return static_cast<bool>(gone_); }
  // Signalled once the caller has gone.
  HANDLE Gone() const { return gone_.Get(); }

 private:
  HANDLE pipe_;
  raii::Handle gone_;
  OVERLAPPED overlapped_{};
  std::uint8_t byte_ = 0;
  bool pending_ = false;
};

// --- names and processes ------------------------------------------------

// The logon session of the process's token; false when it cannot be read.
bool LogonSession(std::uint64_t* session) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  raii::Handle token(raw);
  TOKEN_STATISTICS statistics{};
  DWORD size = 0;
  if (!GetTokenInformation(token.Get(), TokenStatistics, &statistics, sizeof statistics, &size)) return false;
  *session = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(statistics.AuthenticationId.HighPart)) << 32) |
             statistics.AuthenticationId.LowPart;
  return true;
}

// The engine of one build for this user: its copies and its names.
struct EngineAddress {
  std::uint64_t session = 0;
  EngineBuild build;
  std::wstring pipe;
  std::wstring Object(const wchar_t* kind) const { return EngineObjectName(session, build.identity, kind); }
};

bool AddressOfBuild(const EngineBuild& build, EngineAddress* address) {
  address->build = build;
  if (!LogonSession(&address->session)) return false;
  address->pipe = EnginePipeName(address->session, build.identity);
  return true;
}

// The address of the build of the executable at that path (the call's).
bool AddressOf(const std::wstring& executable, EngineAddress* address) {
  EngineBuild build;
  return IdentifyBuild(executable, &build) && AddressOfBuild(build, address);
}

// True when the engine of that build holds its name for this user: the
// mutex an engine makes and holds for its whole life is there, the user's,
// and held. A name someone else made, or left unheld, is not an engine's.
bool EngineHoldsName(const EngineAddress& address, PSID user) {
  raii::Handle mutex(
      OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL, FALSE, address.Object(L"engine").c_str()));
  if (!mutex || OwnedByAnother(mutex.Get(), SE_KERNEL_OBJECT, user)) return false;
  const DWORD wait = WaitForSingleObject(mutex.Get(), 0);
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
    ReleaseMutex(mutex.Get());
    return false;
  }
  return wait == WAIT_TIMEOUT;
}

// True when both paths name the same file, by its volume and index: not by
// the spelling of the paths, which two copies may share but for case.
bool SameFile(const std::wstring& a, const std::wstring& b) {
  BY_HANDLE_FILE_INFORMATION infoA{}, infoB{};
  for (auto [path, info] : {std::pair{&a, &infoA}, std::pair{&b, &infoB}}) {
    raii::Handle file(CreateFileW(ExtendedLengthPath(*path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                  nullptr));
    if (!file || !GetFileInformationByHandle(file.Get(), info)) return false;
  }
  return infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
         infoA.nFileIndexHigh == infoB.nFileIndexHigh && infoA.nFileIndexLow == infoB.nFileIndexLow;
}

// The process, opened so that a call can end it, when it runs the build's
// copied executable as this user and has not ended; a null handle
// otherwise. The handle held keeps the process id from going to another.
raii::Handle VerifiedEngine(DWORD pid, const EngineAddress& address, PSID user) {
  raii::Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
  if (!process) return raii::Handle();
  std::wstring image(32768, L'\0');
  DWORD length = static_cast<DWORD>(image.size());
  if (!QueryFullProcessImageNameW(process.Get(), 0, &image[0], &length)) return raii::Handle();
  image.resize(length);
  if (!SameFile(image, address.build.copyExecutable) || !ProcessRunsAs(process.Get(), user) ||
      WaitForSingleObject(process.Get(), 0) != WAIT_TIMEOUT)
    return raii::Handle();
  return process;
}

// Ends an engine that a call or a stop found hung, and waits for it to be
// gone: 0 when it is, else the system's error.
DWORD EndEngine(HANDLE process) {
  if (!TerminateProcess(process, kEndedExitCode)) return GetLastError();
  return WaitForSingleObject(process, kEndWaitMs) == WAIT_OBJECT_0 ? 0 : WAIT_TIMEOUT;
}

// Every running engine of the build for this user, verified.
std::vector<raii::Handle> EngineProcesses(const EngineAddress& address, PSID user) {
  std::vector<raii::Handle> engines;
  raii::Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return engines;
  const std::wstring name = FileNameOf(address.build.copyExecutable);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
    if (CompareStringOrdinal(entry.szExeFile, -1, name.c_str(), -1, TRUE) != CSTR_EQUAL) continue;
    raii::Handle engine = VerifiedEngine(entry.th32ProcessID, address, user);
    if (engine) engines.push_back(std::move(engine));
  }
  return engines;
}

// --- the call's side ---------------------------------------------------

// Opens the engine's pipe: the handle, or a null one and the system's error
// in *error.
raii::Handle OpenEnginePipe(const std::wstring& name, DWORD* error) {
  // At the identification level: the server may learn who calls, never act
  // as the caller.
  raii::Handle pipe(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
  *error = pipe ? 0 : GetLastError();
  return pipe;
}

// Starts the build's copied executable in the engine mode, watching the
// original: out of the caller's job (the command runner ends its job's
// processes with the call), detached from any console, in a process group
// of its own, holding none of the caller's handles, in the folder of the
// copies (short by construction, EngineBuild; it holds no other folder
// open).
raii::Handle StartEngine(const EngineAddress& address, const std::wstring& original, unsigned idleSeconds) {
  const std::wstring& executable = address.build.copyExecutable;
  std::wstring line = L"\"" + executable + L"\" --engine --engine-idle " + std::to_wstring(idleSeconds) + L" \"" +
                      original + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const std::wstring folder = FolderOf(executable);
  // A job that does not let processes leave refuses the start: the call
  // then goes on without an engine, which would otherwise end with the job
  // or keep it from emptying.
  if (!CreateProcessW(executable.c_str(), &line[0], nullptr, nullptr, FALSE,
                      CREATE_BREAKAWAY_FROM_JOB | DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr,
                      folder.c_str(), &startup, &process))
    return raii::Handle();
  CloseHandle(process.hThread);
  return raii::Handle(process.hProcess);
}

// The pipe of the running engine, verified, with its process.
struct Connection {
  raii::Handle pipe;
  raii::Handle server;
};

// Connects to the build's engine, starting one (from the build's copies,
// made first when there are none) when none runs. A busy pipe is waited
// for, never polled, and only while an engine of ours holds the name.
Connection ConnectToEngine(const EngineAddress& address, const std::wstring& original, unsigned idleSeconds,
                           PSID user) {
  Connection connection;
  raii::Handle started;
  std::uint64_t startDeadline = 0, busyDeadline = 0, startedEnded = 0;
  for (;;) {
    DWORD error = 0;
    raii::Handle pipe = OpenEnginePipe(address.pipe, &error);
    if (pipe) {
      ULONG pid = 0;
      // A stranger holds the name: no engine of ours can serve this user
      // and build until it lets go.
      if (GetNamedPipeServerProcessId(pipe.Get(), &pid)) connection.server = VerifiedEngine(pid, address, user);
      if (connection.server) connection.pipe = std::move(pipe);
      return connection;
    }
    if (error == ERROR_PIPE_BUSY) {
      if (!EngineHoldsName(address, user)) return connection;
      if (busyDeadline == 0) busyDeadline = Now() + kBusyWaitMs;
      if (Remaining(busyDeadline) == 0) return connection;
      WaitNamedPipeW(address.pipe.c_str(), std::min<DWORD>(Remaining(busyDeadline), 500));
      continue;
    }
    if (error != ERROR_FILE_NOT_FOUND) return connection;
    if (!started) {
      // Without its files no engine can load: the call says which one is
      // missing, as it always has.
      if (!MissingEngineFile(EngineFilesIn(FolderOf(original))).empty()) return connection;
      // A build an engine may run from: its mutex is there (or not ours to see).
      const auto inUse = [&](std::uint64_t identity) {
        const std::wstring name = EngineObjectName(address.session, identity, L"engine");
        raii::Handle mutex(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
        return mutex || GetLastError() != ERROR_FILE_NOT_FOUND;
      };
      if (!PrepareEngineCopy(original, address.build, inUse)) return connection;
      started = StartEngine(address, original, idleSeconds);
      if (!started) return connection;
      startDeadline = Now() + kEngineStartWaitMs;
      continue;
    }
    if (Remaining(startDeadline) == 0) return connection;
    if (startedEnded == 0 && WaitForSingleObject(started.Get(), 0) == WAIT_OBJECT_0) {
      // The engine started for this call ended without a pipe: its name was
      // taken, by another engine started at the same time (which is about
      // to open its pipe) or by someone else (whose name is no engine's).
      if (!EngineHoldsName(address, user)) return connection;
      startedEnded = Now();
    }
    if (startedEnded != 0 && Now() - startedEnded > kLostStartWaitMs) return connection;
    Sleep(5);
  }
}

// The picture's size from its header, for the bounds of the call's waits.
std::uint64_t PicturePixelsOf(const std::wstring& path) {
  raii::Handle file(CreateFileW(ExtendedLengthPath(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                nullptr));
  ByteBuffer header(kPictureHeaderBytes, 0);
  DWORD got = 0;
  if (!file || !ReadFile(file.Get(), header.data(), static_cast<DWORD>(header.size()), &got, nullptr)) return 0;
  header.resize(got);
  return PicturePixels(header);
}

// --- the engine ---------------------------------------------------------

// One request in the recogniser's hands: queued, started, done.
struct Job {
  std::wstring path;
  std::uint64_t pixels = 0;  // the picture's size, as far as its header tells
  raii::Handle started{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  raii::Handle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  EngineAnswer answer;  // once done
};

struct EngineServer {
  EngineAddress address;
  std::wstring original;  // the build's executable the copies were made from
  std::uint64_t originalKey = 0;
  UserOnlySecurity security;
  EngineHolder holder;  // the recogniser's alone (CancelRequest aside)
  // The requests waiting for the recogniser, and the one it reads; a job
  // leaves both (and is done) under the lock.
  std::mutex jobs;
  std::deque<Job*> queue;
  Job* current = nullptr;
  std::uint64_t currentStarted = 0;  // when the recogniser took it
  raii::Handle work;      // auto-reset: a job was queued
  raii::Handle finished;  // set when every caller has been served: the recogniser ends
  std::atomic<int> active{0};
  std::atomic<std::uint64_t> lastActivity{0};
  std::atomic<bool> broken{false};  // the engine could not be loaded
};

// A new instance of the engine's pipe, local only and for the user alone;
// the first one must be the first of its name.
raii::Handle CreateInstance(EngineServer* server, bool first) {
  const DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  HANDLE pipe = CreateNamedPipeW(server->address.pipe.c_str(), openMode,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                 kEngineInstances, kPipeBufferBytes, kPipeBufferBytes, 0,
                                 server->security.Attributes());
  return raii::Handle(pipe == INVALID_HANDLE_VALUE ? nullptr : pipe);
}

EngineAnswer RefusedRequest(FrameStatus status) {
  EngineAnswer answer;
  answer.exitCode = kOcrExitUsage;
  answer.text = status == FrameStatus::kOversized ? L"the engine was sent an oversized request"
                                                   : L"the engine was sent a malformed request";
  return answer;
}

// The idle engine stays small: when an answered request left the working
// set above the bound and a reload gives enough of it back (the runtime's
// arenas keep what the largest run took), the engine is loaded afresh,
// while its answer goes out. Giving the arenas' memory back after every
// run instead would cost each small picture about as much as its runs.
void KeepSmall(EngineServer* server) {
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory) ||
      !ShouldReload(memory.WorkingSetSize, server->holder.workingSetAfterLoad))
    return;
  if (ReloadEngine(&server->holder).exitCode != kOcrExitOk) server->broken = true;
}

// The recogniser: the queued pictures one after the other, until every
// caller has been served.
void Recognise(EngineServer* server) {
  EngineHolder* holder = &server->holder;
  for (;;) {
    Job* job = nullptr;
    {
      std::lock_guard<std::mutex> lock(server->jobs);
      if (!server->queue.empty()) {
        job = server->queue.front();
        server->queue.pop_front();
        server->current = job;
        server->currentStarted = Now();
        // Under the lock: a cancel of this job cannot come before it.
        BeginRequest(holder);
        SetEvent(job->started.Get());
      }
    }
    if (!job) {
      const HANDLE waits[2] = {server->work.Get(), server->finished.Get()};
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return;
      continue;
    }
    EngineAnswer answer = RecognizePictureFile(job->path, holder);
    if (!holder->engine && (answer.exitCode == kOcrExitEngineMissing || answer.exitCode == kOcrExitEngineFailed))
      server->broken = true;
    bool answered = answer.exitCode == kOcrExitOk;
    {
      std::lock_guard<std::mutex> lock(server->jobs);
      {
        std::lock_guard<std::mutex> cancel(holder->cancel);
        answered = answered && !holder->cancelled;
      }
      job->answer = std::move(answer);
      server->current = nullptr;
      // The job is its caller's thread's again, and may go.
      SetEvent(job->done.Get());
    }
    if (answered) KeepSmall(server);
  }
}

// Takes the job out of the recogniser's hands: out of the queue, or its
// recognition cancelled and waited for. Nothing when it is done.
void Withdraw(EngineServer* server, Job* job) {
  {
    std::lock_guard<std::mutex> lock(server->jobs);
    const auto queued = std::find(server->queue.begin(), server->queue.end(), job);
    if (queued != server->queue.end()) {
      server->queue.erase(queued);
      return;
    }
    if (server->current != job) return;
    CancelRequest(&server->holder);
  }
  WaitForSingleObject(job->done.Get(), INFINITE);
}

// A read request: queued for the recogniser, its progress told, its
// answer written; withdrawn on every way out but its answer's.
void ServeRequest(EngineServer* server, HANDLE pipe, const CallerWatch& watch, const std::wstring& path) {
  Job job;
  job.path = path;
  job.pixels = PicturePixelsOf(path);
  if (!job.started || !job.done) return;
  // The pictures ahead of this one, and what they may take.
  std::vector<std::uint64_t> ahead;
  std::uint32_t aheadMs = 0;
  {
    std::lock_guard<std::mutex> lock(server->jobs);
    if (server->current) ahead.push_back(server->current->pixels);
    for (const Job* queued : server->queue) ahead.push_back(queued->pixels);
    if (!ahead.empty()) aheadMs = QueuedWaitMs(ahead, server->current ? Now() - server->currentStarted : 0);
    server->queue.push_back(&job);
  }
  raii::ScopeExit withdraw([&] { Withdraw(server, &job); });
  SetEvent(server->work.Get());
  if (!ahead.empty() &&
      WriteAll(pipe, EncodeProgress(EngineProgress::kQueued, aheadMs), Now() + kReplyWriteMs) != Io::kDone)
    return;
  const HANDLE toStart[2] = {watch.Gone(), job.started.Get()};
  if (WaitForMultipleObjects(2, toStart, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
  if (WriteAll(pipe, EncodeProgress(EngineProgress::kStarted), Now() + kReplyWriteMs) != Io::kDone) return;
  const HANDLE toEnd[2] = {watch.Gone(), job.done.Get()};
  if (WaitForMultipleObjects(2, toEnd, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
  ByteBuffer bytes = EncodeAnswer(job.answer);
  if (bytes.empty()) bytes = EncodeAnswer({kOcrExitEngineFailed, L"the text is too long to hand over", {}});
  WriteAll(pipe, bytes, Now() + kReplyWriteMs);
}

// Waits until the caller has closed its end (or the deadline), taking and
// dropping whatever it still sends.
void DrainUntilClosed(HANDLE pipe, std::uint64_t deadline) {
  std::uint8_t bytes[256];
  DWORD got = 0;
  while (Transfer(pipe, false, bytes, sizeof bytes, deadline, &got) == Io::kDone) {
  }
}

// One caller: its request read and served, and its close waited for: the
// answer stays readable until the caller has taken it.
void ServeCaller(EngineServer* server, HANDLE pipe) {
  RequestFrame request;
  // A connection that sends no request in time, or goes, gets nothing.
  if (ReadFrame(pipe, ParseRequest, kRequestHeaderBytes, Now() + kRequestWaitMs, &request) != Io::kDone) return;
  if (request.status != FrameStatus::kComplete) {
    if (WriteAll(pipe, EncodeAnswer(RefusedRequest(request.status)), Now() + kReplyWriteMs) == Io::kDone)
      DrainUntilClosed(pipe, Now() + kCloseWaitMs);
    return;
  }
  // A caller of ours sends nothing after its request: anything it sends
  // counts as its leaving.
  CallerWatch watch(pipe);
  if (!watch) return;
  server->active++;
  ServeRequest(server, pipe, watch, request.path);
  server->lastActivity = Now();
  server->active--;
  WaitForSingleObject(watch.Gone(), kCloseWaitMs);
}

// One instance of the pipe: listening for a caller, or serving one on a
// thread of its own (which goes when the caller has been served: an idle
// engine has no thread per instance).
struct Instance {
  raii::Handle pipe;
  raii::Handle connected{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  OVERLAPPED overlapped{};
  bool listening = false;
  bool pending = false;  // the wait is the system's (else a caller connected at once)
  std::thread serving;
  std::atomic<bool> served{false};
};

// Waits on the instance for a caller; false when it cannot.
bool Listen(Instance* instance) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    instance->overlapped = OVERLAPPED{};
    instance->overlapped.hEvent = instance->connected.Get();
    ResetEvent(instance->connected.Get());
    const bool caller = ConnectNamedPipe(instance->pipe.Get(), &instance->overlapped) != FALSE;
    const DWORD error = caller ? 0 : GetLastError();
    // A caller that came and went before it was taken: the instance is
    // cleared and asked again.
    if (error == ERROR_NO_DATA) {
      DisconnectNamedPipe(instance->pipe.Get());
      continue;
    }
    // Connected before it was asked (or right away): the event is set by
    // hand, so the accept loop takes it like any other.
    if (caller || error == ERROR_PIPE_CONNECTED) SetEvent(instance->connected.Get());
    instance->pending = error == ERROR_IO_PENDING;
    instance->listening = caller || error == ERROR_PIPE_CONNECTED || instance->pending;
    return instance->listening;
  }
  instance->listening = false;
  return false;
}

// The instance's caller, if one connected, gets a thread that serves it;
// one that came and went, or an instance whose caller has been served, is
// made to listen again.
void TakeCaller(EngineServer* server, Instance* instance, HANDLE servedEvent) {
  DWORD ignored = 0;
  if (instance->pending && !GetOverlappedResult(instance->pipe.Get(), &instance->overlapped, &ignored, FALSE)) {
    if (GetLastError() == ERROR_IO_INCOMPLETE) return;
    DisconnectNamedPipe(instance->pipe.Get());
    Listen(instance);
    return;
  }
  instance->listening = false;
  instance->served = false;
  instance->serving = std::thread([server, instance, servedEvent] {
    ServeCaller(server, instance->pipe.Get());
    instance->served = true;
    SetEvent(servedEvent);
  });
}

void ListenAgain(Instance* instance) {
  instance->serving.join();
  DisconnectNamedPipe(instance->pipe.Get());
  Listen(instance);
}

std::uint64_t OriginalKey(const std::wstring& original) {
  return StampsKey(original, StampsOf(BuildFilesOf(original)));
}

}  // namespace

std::wstring ResidentEnginePipeName(const std::wstring& executable) {
  EngineAddress address;
  return AddressOf(executable, &address) ? address.pipe : std::wstring();
}

bool AskResidentEngine(const std::wstring& executable, const std::wstring& picturePath, unsigned idleSeconds,
                       EngineAnswer* answer) {
  EngineAddress address;
  UserOnlySecurity me;
  if (!AddressOf(executable, &address) || address.build.copyExecutable.empty() || !me.Init()) return false;
  // The engine runs in another folder: it gets the full path.
  const DWORD units = GetFullPathNameW(picturePath.c_str(), 0, nullptr, nullptr);
  if (units == 0) return false;
  std::wstring fullPath(units, L'\0');
  fullPath.resize(GetFullPathNameW(picturePath.c_str(), units, &fullPath[0], nullptr));
  const ByteBuffer request = EncodeRequest(fullPath);
  if (request.empty()) return false;
  const std::uint64_t pixels = PicturePixelsOf(fullPath);

  Connection connection = ConnectToEngine(address, executable, idleSeconds, me.User());
  if (!connection.pipe || WriteAll(connection.pipe.Get(), request, Now() + kRequestWaitMs) != Io::kDone) return false;
  CallPhase phase = CallPhase::kSent;
  std::uint32_t aheadMs = 0;
  for (;;) {
    ReplyFrame reply;
    const Io io = ReadFrame(connection.pipe.Get(), ParseReply, kProgressBytes,
                            Now() + ReplyWaitMs(phase, pixels, aheadMs), &reply);
    if (io == Io::kTimedOut) {
      // A hung engine (OcrResidentRules.h): ended before the call reads the
      // picture itself.
      EndEngine(connection.server.Get());
      return false;
    }
    if (io != Io::kDone || reply.status != FrameStatus::kComplete) return false;
    if (reply.isProgress) {
      phase = reply.progress == EngineProgress::kStarted ? CallPhase::kStarted : CallPhase::kQueued;
      aheadMs = reply.aheadMs;
      continue;
    }
    // A failure is left to the call's own process, which says it in its
    // own words (the path as the caller gave it) and tries the engine
    // itself; a failure costs little there but the engine's load.
    if (reply.answer.exitCode != kOcrExitOk) return false;
    *answer = reply.answer;
    return true;
  }
}

int RunResidentEngine(unsigned idleSeconds, const std::wstring& originalExecutable) {
  EngineServer server;
  EngineBuild build;
  build.copyExecutable = ModuleFilePath();
  if (idleSeconds == 0 || originalExecutable.empty() || !IdentityOfEngineCopy(build.copyExecutable, &build.identity) ||
      !AddressOfBuild(build, &server.address) || !server.security.Init())
    return 1;
  server.original = originalExecutable;
  server.holder.folder = FolderOf(build.copyExecutable);

  // One engine per build and user, holding this for its whole life: a
  // second one started at the same time leaves at once, and its caller
  // finds the first. A name someone else made first is never used.
  raii::Handle single(CreateMutexW(server.security.Attributes(), TRUE, server.address.Object(L"engine").c_str()));
  if (!single || GetLastError() == ERROR_ALREADY_EXISTS) return 1;
  raii::ScopeExit release([&] { ReleaseMutex(single.Get()); });
  // Auto-reset: a stop asked for is taken once into the engine's state.
  raii::Handle stop(CreateEventW(server.security.Attributes(), FALSE, FALSE, server.address.Object(L"stop").c_str()));
  if (!stop || GetLastError() == ERROR_ALREADY_EXISTS) return 1;
  server.work.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  server.finished.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  raii::Handle served(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  std::vector<std::unique_ptr<Instance>> instances;
  for (unsigned i = 0; i < kEngineInstances; ++i) {
    instances.push_back(std::make_unique<Instance>());
    instances.back()->pipe = CreateInstance(&server, i == 0);
    if (!instances.back()->pipe || !instances.back()->connected || !Listen(instances.back().get())) return 1;
  }
  if (!server.work || !server.finished || !served) return 1;
  server.originalKey = OriginalKey(server.original);
  server.lastActivity = Now();

  // The engine is loaded by the first request, in the form its picture asks
  // for.
  std::thread recogniser(Recognise, &server);
  EngineState state;
  std::uint64_t nextCheck = Now();
  for (;;) {
    std::vector<HANDLE> waits = {stop.Get(), served.Get()};
    for (const auto& instance : instances) {
      if (instance->listening) waits.push_back(instance->connected.Get());
    }
    const DWORD woke =
        WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE, Remaining(nextCheck));
    if (woke == WAIT_OBJECT_0) state.stopAsked = true;
    for (const auto& instance : instances) {
      if (instance->listening) {
        TakeCaller(&server, instance.get(), served.Get());
      } else if (instance->served) {
        ListenAgain(instance.get());
      }
    }
    if (!state.stopAsked && Remaining(nextCheck) > 0) continue;
    nextCheck = Now() + kRuleCheckMs;
    state.activeRequests = server.active;
    state.lastActivityMs = server.lastActivity;
    // An engine that could not be loaded is as good as one whose files
    // changed under it.
    if (!state.filesChanged) state.filesChanged = server.broken || OriginalKey(server.original) != server.originalKey;
    if (EngineShouldEnd(state, Now(), idleSeconds) != EngineEnd::kStay) break;
  }
  // Callers no more; those being served are served to the end. A caller
  // that connected but sent no request yet is not one of them: it finds
  // its pipe closed and recognises in its own process.
  for (const auto& instance : instances) {
    if (instance->listening && instance->pending) {
      CancelIoEx(instance->pipe.Get(), &instance->overlapped);
      DWORD ignored = 0;
      GetOverlappedResult(instance->pipe.Get(), &instance->overlapped, &ignored, TRUE);
    } else if (instance->serving.joinable()) {
      instance->serving.join();
    }
  }
  SetEvent(server.finished.Get());
  recogniser.join();
  return 0;
}

int StopResidentEngine(const std::wstring& executable, std::wstring* error) {
  EngineAddress address;
  UserOnlySecurity me;
  if (!AddressOf(executable, &address) || address.build.copyExecutable.empty() || !me.Init()) return 0;
  std::vector<raii::Handle> engines = EngineProcesses(address, me.User());
  if (engines.empty()) return 0;
  raii::Handle stop(OpenEventW(EVENT_MODIFY_STATE, FALSE, address.Object(L"stop").c_str()));
  if (stop) SetEvent(stop.Get());
  const std::uint64_t deadline = Now() + kStopWaitMs;
  for (const raii::Handle& engine : engines) {
    if (WaitForSingleObject(engine.Get(), Remaining(deadline)) == WAIT_OBJECT_0) continue;
    const DWORD ended = EndEngine(engine.Get());
    if (ended == 0) continue;
    *error = L"the resident engine (process " + std::to_wstring(GetProcessId(engine.Get())) +
             L") could not be ended (system error " + std::to_wstring(ended) + L")";
    return 1;
  }
  return 0;
}
