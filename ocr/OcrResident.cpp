// The resident engine and the call's side of it.
//
// The engine's accept loop runs on its main thread: one pipe instance waits
// for a caller at a time, and each caller is handed with its instance to a
// thread of its own, which reads the request, recognises (one picture at a
// time: the engine is shared, and two recognitions at once would only split
// the same cores and double the memory), answers, and waits for the caller
// to close. Between callers, the loop checks once a second whether the
// engine should end (OcrResidentRules.h). Every wait on the pipe has a
// deadline, on both sides: overlapped I/O, cancelled when the deadline
// passes.
#include "ocr/OcrResident.h"

#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "ocr/OcrCli.h"
#include "ocr/OcrModels.h"
#include "ocr/OcrRequest.h"
#include "ocr/OcrResidentRules.h"
#include "platform/Paths.h"
#include "platform/Raii.h"

namespace {

// Bytes the pipe buffers in each direction; an answer longer than this is
// written as the caller reads.
constexpr DWORD kPipeBufferBytes = 64 * 1024;
// How long the engine waits for a caller's request, for a caller to take
// its answer, and for the caller to close after it.
constexpr DWORD kRequestWaitMs = 10000;
constexpr DWORD kAnswerWriteMs = 10000;
constexpr DWORD kCloseWaitMs = 5000;
// How often the engine's accept loop looks at its rules while idle.
constexpr DWORD kRuleCheckMs = 1000;
// How long a call looks for another engine's pipe after the engine it
// started ended without one.
constexpr std::uint64_t kLostStartWaitMs = 2000;
// The most time a stop waits for the engine to end.
constexpr DWORD kStopWaitMs = 40000;

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

std::wstring FileNameOf(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

// The engine files whose change ends an engine, with the executable.
std::vector<FileStamp> BuildStamps(const std::wstring& executable) {
  const EngineFiles files = EngineFilesIn(FolderOf(executable));
  std::vector<FileStamp> stamps;
  for (const std::wstring* path : {&executable, &files.runtime, &files.detectionModel, &files.recognitionModel,
                                   &files.optimisedDetectionModel, &files.optimisedRecognitionModel, &files.keys}) {
    FileStamp stamp;
    stamp.name = FileNameOf(*path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(path->c_str(), GetFileExInfoStandard, &data)) {
      stamp.present = true;
      stamp.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
      stamp.writeTime =
          (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    }
    stamps.push_back(stamp);
  }
  return stamps;
}

std::uint64_t CurrentIdentity(const std::wstring& executable) {
  return BuildIdentity(executable, BuildStamps(executable));
}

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

// The engine's names for this build and user.
struct EngineAddress {
  std::wstring executable;
  std::uint64_t session = 0;
  std::uint64_t identity = 0;
  std::wstring pipe;
  std::wstring Object(const wchar_t* kind) const { return EngineObjectName(session, identity, kind); }
};

bool AddressOf(const std::wstring& executable, EngineAddress* address) {
  address->executable = executable;
  if (address->executable.empty() || !LogonSession(&address->session)) return false;
  address->identity = CurrentIdentity(address->executable);
  address->pipe = EnginePipeName(address->session, address->identity);
  return true;
}

bool CurrentAddress(EngineAddress* address) { return AddressOf(ModuleFilePath(), address); }

// A security descriptor whose access list allows the process's user, and
// no one else, everything.
class UserOnlySecurity {
 public:
  bool Init() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
    raii::Handle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return false;
    user_.assign(size, 0);
    if (!GetTokenInformation(token.Get(), TokenUser, user_.data(), size, &size)) return false;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
    acl_.assign(aclSize, 0);
    PACL acl = reinterpret_cast<PACL>(acl_.data());
    if (!InitializeAcl(acl, aclSize, ACL_REVISION) || !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE))
      return false;
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    return true;
  }
  SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

 private:
  std::vector<std::uint8_t> user_;
  std::vector<std::uint8_t> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

std::uint64_t Now() { return GetTickCount64(); }

DWORD Remaining(std::uint64_t deadline) {
  const std::uint64_t now = Now();
  return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

// One overlapped read or write of up to n bytes that ends by the deadline:
// the count moved, 0 when the pipe broke, the call failed or the deadline
// passed (the operation is then cancelled and waited for, so its buffer
// may go).
DWORD Transfer(HANDLE pipe, bool write, std::uint8_t* buffer, DWORD n, std::uint64_t deadline) {
  raii::Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return 0;
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.Get();
  DWORD moved = 0;
  const BOOL done =
      write ? WriteFile(pipe, buffer, n, &moved, &overlapped) : ReadFile(pipe, buffer, n, &moved, &overlapped);
  if (!done && GetLastError() != ERROR_IO_PENDING) return 0;
  if (WaitForSingleObject(event.Get(), Remaining(deadline)) != WAIT_OBJECT_0) CancelIoEx(pipe, &overlapped);
  if (!GetOverlappedResult(pipe, &overlapped, &moved, TRUE)) return 0;
  return moved;
}

bool ReadExactly(HANDLE pipe, std::uint8_t* buffer, size_t n, std::uint64_t deadline) {
  for (size_t done = 0; done < n;) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(n - done, 1 << 20));
    const DWORD got = Transfer(pipe, false, buffer + done, chunk, deadline);
    if (got == 0) return false;
    done += got;
  }
  return true;
}

bool WriteAll(HANDLE pipe, const ByteBuffer& bytes, std::uint64_t deadline) {
  for (size_t done = 0; done < bytes.size();) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
    const DWORD put = Transfer(pipe, true, const_cast<std::uint8_t*>(bytes.data()) + done, chunk, deadline);
    if (put == 0) return false;
    done += put;
  }
  return true;
}

// Reads one message exactly as long as the parser says it is: its header,
// then the rest. The parse of the bytes read; kNeedMore when the pipe broke
// or the deadline passed before the end (a truncated message).
template <typename Frame, typename Parse>
Frame ReadFrame(HANDLE pipe, Parse parse, size_t headerBytes, std::uint64_t deadline) {
  ByteBuffer bytes(headerBytes, 0);
  if (!ReadExactly(pipe, bytes.data(), bytes.size(), deadline)) return Frame();
  Frame frame = parse(bytes.data(), bytes.size());
  if (frame.status != FrameStatus::kNeedMore) return frame;
  const size_t have = bytes.size();
  bytes.resize(frame.frameBytes);
  if (!ReadExactly(pipe, bytes.data() + have, bytes.size() - have, deadline)) return Frame();
  return parse(bytes.data(), bytes.size());
}

// True when both paths name the same file: the same text, or the same
// volume and file index (a short and a long spelling of one path).
bool SameFile(const std::wstring& a, const std::wstring& b) {
  if (CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL) return true;
  BY_HANDLE_FILE_INFORMATION infoA{}, infoB{};
  for (auto [path, info] : {std::pair{&a, &infoA}, std::pair{&b, &infoB}}) {
    raii::Handle file(CreateFileW(path->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                  FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file || !GetFileInformationByHandle(file.Get(), info)) return false;
  }
  return infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
         infoA.nFileIndexHigh == infoB.nFileIndexHigh && infoA.nFileIndexLow == infoB.nFileIndexLow;
}

// The process that serves the pipe when its image is this executable; a
// null handle otherwise.
raii::Handle VerifiedServer(HANDLE pipe, const std::wstring& executable) {
  ULONG pid = 0;
  if (!GetNamedPipeServerProcessId(pipe, &pid) || pid == 0) return raii::Handle();
  raii::Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
  if (!process) return raii::Handle();
  std::wstring image(32768, L'\0');
  DWORD length = static_cast<DWORD>(image.size());
  if (!QueryFullProcessImageNameW(process.Get(), 0, &image[0], &length)) return raii::Handle();
  image.resize(length);
  if (!SameFile(image, executable)) return raii::Handle();
  return process;
}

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

// Starts this executable in the engine mode: out of the caller's job (the
// command runner ends its job's processes with the call), detached from any
// console, in a process group of its own, holding none of the caller's
// handles, in its own folder (so it holds no other folder open).
raii::Handle StartEngine(const EngineAddress& address, unsigned idleSeconds) {
  std::wstring line = L"\"" + address.executable + L"\" --engine --engine-idle " + std::to_wstring(idleSeconds);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const std::wstring folder = FolderOf(address.executable);
  // A job that does not let processes leave refuses the start: the call
  // then goes on without an engine, which would otherwise end with the job
  // or keep it from emptying.
  if (!CreateProcessW(address.executable.c_str(), &line[0], nullptr, nullptr, FALSE,
                      CREATE_BREAKAWAY_FROM_JOB | DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr,
                      folder.c_str(), &startup, &process))
    return raii::Handle();
  CloseHandle(process.hThread);
  return raii::Handle(process.hProcess);
}

// The pipe of the running engine, verified, with its process: started when
// none runs and startIdleSeconds is not 0, waited for until the deadline.
struct Connection {
  raii::Handle pipe;
  raii::Handle server;
};

Connection ConnectToEngine(const EngineAddress& address, unsigned startIdleSeconds, std::uint64_t deadline) {
  Connection connection;
  raii::Handle started;
  bool startTried = false;
  std::uint64_t startedEnded = 0;
  for (;;) {
    DWORD error = 0;
    raii::Handle pipe = OpenEnginePipe(address.pipe, &error);
    if (pipe) {
      connection.server = VerifiedServer(pipe.Get(), address.executable);
      // A stranger holds the name: no engine of ours can serve this user
      // and build until it lets go.
      if (connection.server) connection.pipe = std::move(pipe);
      return connection;
    }
    if (Remaining(deadline) == 0) return connection;
    if (error == ERROR_PIPE_BUSY) {
      WaitNamedPipeW(address.pipe.c_str(), std::min<DWORD>(Remaining(deadline), 500));
      continue;
    }
    if (error != ERROR_FILE_NOT_FOUND || startIdleSeconds == 0) return connection;
    if (!startTried) {
      startTried = true;
      started = StartEngine(address, startIdleSeconds);
      if (!started) return connection;
      continue;
    }
    if (startedEnded == 0 && WaitForSingleObject(started.Get(), 0) == WAIT_OBJECT_0) startedEnded = Now();
    // The engine started for this call ended without a pipe: its engine
    // would not load, or another engine started at the same time won the
    // name and is about to open its pipe. A short look for that one.
    if (startedEnded != 0 && Now() - startedEnded > kLostStartWaitMs) return connection;
    Sleep(2);
  }
}

// --- the engine ---------------------------------------------------------

struct EngineServer {
  EngineAddress address;
  unsigned idleSeconds = 0;
  UserOnlySecurity security;
  EngineHolder holder;
  std::mutex recognition;  // one picture at a time
  std::atomic<int> active{0};
  std::atomic<std::uint64_t> lastActivity{0};
  std::atomic<bool> broken{false};  // the engine could not be loaded again
};

// A new instance of the engine's pipe, local only and for the user alone;
// the first one must be the first of its name.
raii::Handle CreateInstance(EngineServer* server, bool first) {
  const DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  HANDLE pipe = CreateNamedPipeW(server->address.pipe.c_str(), openMode,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                 PIPE_UNLIMITED_INSTANCES, kPipeBufferBytes, kPipeBufferBytes, 0,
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

// The idle engine stays small: when a request left the working set above
// the bound (the runtime's arenas keep what the largest run took, hundreds
// of MB for a screen of text), the engine is loaded afresh, after the
// answer went out. Giving the arenas' memory back after every run instead
// would cost each small picture about as much as its runs.
void KeepSmall(EngineServer* server) {
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory) ||
      memory.WorkingSetSize <= kIdleWorkingSetBytes)
    return;
  std::lock_guard<std::mutex> one(server->recognition);
  if (ReloadEngine(&server->holder).exitCode != kOcrExitOk) server->broken = true;
}

// One caller: its request read, answered, and its close waited for.
void ServeCaller(EngineServer* server, raii::Handle pipe) {
  const RequestFrame request =
      ReadFrame<RequestFrame>(pipe.Get(), ParseRequest, kRequestHeaderBytes, Now() + kRequestWaitMs);
  // A caller that went away (or never said anything) gets nothing.
  if (request.status != FrameStatus::kNeedMore) {
    EngineAnswer answer;
    if (request.status == FrameStatus::kComplete) {
      std::lock_guard<std::mutex> one(server->recognition);
      answer = RecognizePictureFile(request.path, &server->holder);
    } else {
      answer = RefusedRequest(request.status);
    }
    ByteBuffer bytes = EncodeAnswer(answer);
    if (bytes.empty()) bytes = EncodeAnswer({kOcrExitEngineFailed, L"the text is too long to hand over", {}});
    if (WriteAll(pipe.Get(), bytes, Now() + kAnswerWriteMs)) {
      // The answer stays readable until the caller has taken it: wait for
      // its close (the peek fails then) before the instance goes.
      const std::uint64_t deadline = Now() + kCloseWaitMs;
      while (PeekNamedPipe(pipe.Get(), nullptr, 0, nullptr, nullptr, nullptr) && Remaining(deadline) > 0) Sleep(2);
    }
  }
  pipe.Reset();
  KeepSmall(server);
  server->lastActivity = Now();
  server->active--;
}

void StartServing(EngineServer* server, raii::Handle pipe) {
  server->active++;
  std::thread(ServeCaller, server, std::move(pipe)).detach();
}

bool FilesChanged(const EngineServer& server) {
  return CurrentIdentity(server.address.executable) != server.address.identity;
}

}  // namespace

std::wstring ResidentEnginePipeName(const std::wstring& executable) {
  EngineAddress address;
  return AddressOf(executable, &address) ? address.pipe : std::wstring();
}

bool AskResidentEngine(const std::wstring& picturePath, unsigned idleSeconds, EngineAnswer* answer) {
  const std::uint64_t deadline = Now() + kEngineAnswerTimeoutMs;
  EngineAddress address;
  if (!CurrentAddress(&address)) return false;
  // Without its files no engine can load: the call says which one is
  // missing, as it always has.
  if (!MissingEngineFile(EngineFilesIn(FolderOf(address.executable))).empty()) return false;
  // The engine runs in another folder: it gets the full path.
  const DWORD units = GetFullPathNameW(picturePath.c_str(), 0, nullptr, nullptr);
  if (units == 0) return false;
  std::wstring fullPath(units, L'\0');
  fullPath.resize(GetFullPathNameW(picturePath.c_str(), units, &fullPath[0], nullptr));
  const ByteBuffer request = EncodeRequest(fullPath);
  if (request.empty()) return false;

  Connection connection = ConnectToEngine(address, idleSeconds, deadline);
  if (!connection.pipe || !WriteAll(connection.pipe.Get(), request, deadline)) return false;
  const AnswerFrame frame =
      ReadFrame<AnswerFrame>(connection.pipe.Get(), ParseAnswer, kAnswerHeaderBytes, deadline);
  if (frame.status != FrameStatus::kComplete) return false;
  // A failure is left to the call's own process, which says it in its own
  // words (the path as the caller gave it) and tries the engine itself; a
  // failure costs little there but the engine's load.
  if (frame.answer.exitCode != kOcrExitOk) return false;
  *answer = frame.answer;
  return true;
}

int RunResidentEngine(unsigned idleSeconds) {
  EngineServer server;
  server.idleSeconds = idleSeconds;
  if (idleSeconds == 0 || !CurrentAddress(&server.address) || !server.security.Init()) return 1;
  server.holder.folder = FolderOf(server.address.executable);

  // One engine per build and user: a second one started at the same time
  // leaves at once, and its caller finds the first.
  raii::Handle single(CreateMutexW(server.security.Attributes(), FALSE, server.address.Object(L"engine").c_str()));
  if (!single || GetLastError() == ERROR_ALREADY_EXISTS) return 1;
  raii::Handle listening = CreateInstance(&server, true);
  if (!listening) return 1;
  // Auto-reset: a stop asked for is taken once into the engine's state.
  raii::Handle stop(CreateEventW(server.security.Attributes(), FALSE, FALSE, server.address.Object(L"stop").c_str()));
  if (!stop) return 1;

  // Callers may connect and send their request while the engine loads.
  EngineTimes times;
  if (EnsureEngineLoaded(&server.holder, &times).exitCode != kOcrExitOk) return 1;

  server.lastActivity = Now();
  EngineState state;
  raii::Handle connected(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!connected) return 1;
  for (;;) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = connected.Get();
    ResetEvent(connected.Get());
    bool caller = ConnectNamedPipe(listening.Get(), &overlapped) != FALSE;
    const DWORD connectError = caller ? 0 : GetLastError();
    caller = caller || connectError == ERROR_PIPE_CONNECTED;
    bool pending = connectError == ERROR_IO_PENDING;
    // ERROR_NO_DATA: a caller came and went before it was taken; the
    // instance is disconnected below and a new one waits.
    if (!caller && !pending && connectError != ERROR_NO_DATA) return 1;
    while (pending) {
      const HANDLE waits[2] = {connected.Get(), stop.Get()};
      const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, kRuleCheckMs);
      DWORD ignored = 0;
      if (woke == WAIT_OBJECT_0) {
        pending = false;
        caller = GetOverlappedResult(listening.Get(), &overlapped, &ignored, FALSE) != FALSE;
        break;
      }
      if (woke == WAIT_OBJECT_0 + 1) state.stopAsked = true;
      state.activeRequests = server.active;
      state.lastActivityMs = server.lastActivity;
      // An engine that could not be loaded again is as good as one whose
      // files changed under it.
      if (state.activeRequests == 0 && !state.filesChanged) state.filesChanged = FilesChanged(server) || server.broken;
      if (EngineShouldEnd(state, Now(), idleSeconds) == EngineEnd::kStay) continue;
      // Ending: no caller is waiting for this instance any more, unless
      // one connected just now, who is served first.
      CancelIoEx(listening.Get(), &overlapped);
      caller = GetOverlappedResult(listening.Get(), &overlapped, &ignored, TRUE) != FALSE;
      if (caller) StartServing(&server, std::move(listening));
      listening.Reset();
      while (server.active > 0) Sleep(10);
      return 0;
    }
    // The next instance is there before this one goes, so the name is never
    // free for someone else to take.
    raii::Handle next = CreateInstance(&server, false);
    if (caller) {
      StartServing(&server, std::move(listening));
    } else {
      // The caller went away before it was taken.
      DisconnectNamedPipe(listening.Get());
    }
    listening = std::move(next);
    if (!listening) {
      while (server.active > 0) Sleep(10);
      return 1;
    }
  }
}

int StopResidentEngine() {
  EngineAddress address;
  if (!CurrentAddress(&address)) return 0;
  const std::uint64_t deadline = Now() + kStopWaitMs;
  Connection connection = ConnectToEngine(address, 0, deadline);
  if (!connection.server) return 0;
  // The engine's pid is known now; the pipe is of no further use.
  connection.pipe.Reset();
  raii::Handle stop(OpenEventW(EVENT_MODIFY_STATE, FALSE, address.Object(L"stop").c_str()));
  if (!stop || !SetEvent(stop.Get())) return 1;
  return WaitForSingleObject(connection.server.Get(), Remaining(deadline)) == WAIT_OBJECT_0 ? 0 : 1;
}
