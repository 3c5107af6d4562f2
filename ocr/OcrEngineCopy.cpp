// The resident engine's copies of a build, and the build's identity.
//
// Layout, under the user's temporary folder:
//   SnapText.Ocr\                 the user's alone (its access list is inherited)
//     <identity>\                 one build's copies, whole
//     <identity>.<pid>.<tick>.part\   copies being made by one call
//     <stamps key>.build          the identity remembered for a set of stamps
// Every original is read with every sharing flag, so reading one never
// keeps anyone from replacing or deleting it.
#include "ocr/OcrEngineCopy.h"

#include <windows.h>

#include <algorithm>

#include "ocr/OcrModels.h"
#include "ocr/OcrSecurity.h"
#include "platform/Paths.h"
#include "platform/Raii.h"

namespace {

constexpr wchar_t kRootName[] = L"SnapText.Ocr";
constexpr wchar_t kRememberedExtension[] = L".build";
constexpr wchar_t kPartExtension[] = L".part";
constexpr DWORD kChunkBytes = 1 << 20;
// Copies being made that are older than this were left by a call that
// died: no call takes a minute to copy the build.
constexpr std::uint64_t kLeftOverPartMs = 10 * 60 * 1000;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

std::wstring FileNameOf(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

bool EndsWith(const std::wstring& text, const std::wstring& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::uint64_t FileTimeValue(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The folder of copies, open for the checks below: a null handle when
// there is none.
raii::Handle OpenFolder(const std::wstring& path) {
  return raii::Handle(CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// The folder of copies, made for the user alone when it is not there; empty
// when it cannot be made, or is not a plain folder of this user's.
std::wstring CopiesRoot() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD units = GetTempPathW(MAX_PATH + 1, temp);
  if (units == 0 || units > MAX_PATH) return std::wstring();
  std::wstring root(temp, units);
  if (root.back() != L'\\') root += L'\\';
  root += kRootName;
  UserOnlySecurity security;
  if (!security.Init(true)) return std::wstring();
  raii::Handle folder = OpenFolder(root);
  if (!folder) {
    if (!CreateDirectoryW(root.c_str(), security.Attributes()) && GetLastError() != ERROR_ALREADY_EXISTS)
      return std::wstring();
    folder = OpenFolder(root);
  }
  FILE_BASIC_INFO basic{};
  if (!folder || !GetFileInformationByHandleEx(folder.Get(), FileBasicInfo, &basic, sizeof basic) ||
      (basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != FILE_ATTRIBUTE_DIRECTORY ||
      OwnedByAnother(folder.Get(), SE_FILE_OBJECT, security.User()))
    return std::wstring();
  return root;
}

// The stamp from the file's basic and standard information, both cheap.
// Wine: GetFileInformationByHandle is not (it asks the volume for its
// serial number each time, 1 to 4 ms).
FileStamp StampOf(const std::wstring& path) {
  FileStamp stamp;
  stamp.name = FileNameOf(path);
  raii::Handle file(
      CreateFileW(ExtendedLengthPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  if (!file || !GetFileInformationByHandleEx(file.Get(), FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(file.Get(), FileStandardInfo, &standard, sizeof standard) || standard.Directory)
    return stamp;
  stamp.present = true;
  stamp.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
  stamp.writeTime = static_cast<std::uint64_t>(basic.LastWriteTime.QuadPart);
  stamp.changeTime = static_cast<std::uint64_t>(basic.ChangeTime.QuadPart);
  return stamp;
}

// Reads the file through into its digest and, when `to` is open, writes
// its bytes there too. False on any error but the file's absence.
bool ReadThrough(const std::wstring& path, HANDLE to, std::vector<std::uint8_t>* buffer, FileDigest* digest) {
  digest->name = FileNameOf(path);
  raii::Handle file(CreateFileW(ExtendedLengthPath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  digest->present = true;
  ContentDigest content;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.Get(), buffer->data(), kChunkBytes, &got, nullptr)) return false;
    if (got == 0) break;
    content.Add(buffer->data(), got);
    digest->size += got;
    DWORD written = 0;
    if (to && (!WriteFile(to, buffer->data(), got, &written, nullptr) || written != got)) return false;
  }
  digest->digest = content.Value();
  return true;
}

// The identity of the files' contents, copied into the folder when one is
// given (a file absent from the originals is absent there too).
bool DigestBuild(const std::vector<std::wstring>& files, const std::wstring& copyFolder, std::uint64_t* identity) {
  std::vector<std::uint8_t> buffer(kChunkBytes);
  std::vector<FileDigest> digests;
  for (const std::wstring& file : files) {
    raii::Handle copy;
    if (!copyFolder.empty()) {
      copy.Reset(CreateFileW((copyFolder + L"\\" + FileNameOf(file)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!copy) return false;
    }
    FileDigest digest;
    if (!ReadThrough(file, copy.Get(), &buffer, &digest)) return false;
    if (!digest.present && copy) {
      copy.Reset();
      DeleteFileW((copyFolder + L"\\" + FileNameOf(file)).c_str());
    }
    digests.push_back(digest);
  }
  *identity = BuildIdentity(digests);
  return true;
}

bool ReadRemembered(const std::wstring& path, std::uint64_t* identity) {
  raii::Handle file(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  char text[17] = {};
  DWORD got = 0;
  if (!file || !ReadFile(file.Get(), text, 17, &got, nullptr) || got != 16) return false;
  return ParseHex16(std::wstring(text, text + 16), identity);
}

void Remember(const std::wstring& path, std::uint64_t identity) {
  raii::Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  const std::wstring hex = Hex16(identity);
  const std::string text(hex.begin(), hex.end());
  DWORD written = 0;
  if (file) WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Every file the originals have is in the folder, at its size.
bool CopyIsWhole(const std::wstring& folder, const std::vector<FileStamp>& originals) {
  for (const FileStamp& original : originals) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const bool there = GetFileAttributesExW((folder + L"\\" + original.name).c_str(), GetFileExInfoStandard, &data);
    if (there != original.present) return false;
    if (there && ((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) != original.size)
      return false;
  }
  return true;
}

// Removes a folder of copies, its executables first: a folder an engine
// still runs from keeps its executable (the system refuses to delete a
// running image) and is then left whole. False when something stayed.
bool RemoveCopyFolder(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  std::stable_partition(names.begin(), names.end(), [](const std::wstring& name) { return EndsWith(name, L".exe"); });
  for (const std::wstring& name : names) {
    if (!DeleteFileW((folder + L"\\" + name).c_str())) return false;
  }
  return RemoveDirectoryW(folder.c_str()) != FALSE;
}

// Folders of builds no engine runs from, copies a dead call left, and
// remembered identities whose folder is gone.
void RemoveUnusedCopies(const std::wstring& root, std::uint64_t keep, const std::function<bool(std::uint64_t)>& inUse) {
  std::vector<WIN32_FIND_DATAW> entries;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((root + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    entries.push_back(found);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  FILETIME nowTime{};
  GetSystemTimeAsFileTime(&nowTime);
  const std::uint64_t now = FileTimeValue(nowTime);
  for (const WIN32_FIND_DATAW& entry : entries) {
    const std::wstring name = entry.cFileName;
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == L"." || name == L"..") continue;
    std::uint64_t identity = 0;
    if (ParseHex16(name, &identity)) {
      if (identity != keep && !inUse(identity)) RemoveCopyFolder(root + L"\\" + name);
    } else if (EndsWith(name, kPartExtension) &&
               now - FileTimeValue(entry.ftLastWriteTime) > kLeftOverPartMs * 10000) {
      RemoveCopyFolder(root + L"\\" + name);
    }
  }
  for (const WIN32_FIND_DATAW& entry : entries) {
    const std::wstring name = entry.cFileName;
    std::uint64_t identity = 0;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !EndsWith(name, kRememberedExtension)) continue;
    const std::wstring path = root + L"\\" + name;
    if (!ReadRemembered(path, &identity) ||
        GetFileAttributesW((root + L"\\" + Hex16(identity)).c_str()) == INVALID_FILE_ATTRIBUTES)
      DeleteFileW(path.c_str());
  }
}

}  // namespace

std::vector<std::wstring> BuildFilesOf(const std::wstring& executable) {
  std::vector<std::wstring> files = {executable};
  for (std::wstring& file : EngineFileList(EngineFilesIn(FolderOf(executable)))) files.push_back(std::move(file));
  return files;
}

std::vector<FileStamp> StampsOf(const std::vector<std::wstring>& files) {
  std::vector<FileStamp> stamps;
  for (const std::wstring& file : files) stamps.push_back(StampOf(file));
  return stamps;
}

bool IdentifyBuild(const std::wstring& executable, EngineBuild* build) {
  const std::vector<std::wstring> files = BuildFilesOf(executable);
  const std::vector<FileStamp> stamps = StampsOf(files);
  const std::wstring root = CopiesRoot();
  if (!stamps.front().present || root.empty()) return false;
  const std::uint64_t key = StampsKey(executable, stamps);
  const std::wstring remembered = root + L"\\" + Hex16(key) + kRememberedExtension;
  if (!ReadRemembered(remembered, &build->identity)) {
    // The contents, then the stamps again: a file that changed while it
    // was read leaves nothing to remember.
    if (!DigestBuild(files, std::wstring(), &build->identity) || StampsKey(executable, StampsOf(files)) != key)
      return false;
    Remember(remembered, build->identity);
  }
  const std::wstring folder = root + L"\\" + Hex16(build->identity);
  build->copyExecutable = folder + L"\\" + FileNameOf(executable);
  // The engine is started from there and in there: both must fit.
  if (!FitsInMaxPath(build->copyExecutable) || !FitsAsCurrentDirectory(folder)) build->copyExecutable.clear();
  return true;
}

bool PrepareEngineCopy(const std::wstring& executable, const EngineBuild& build,
                       const std::function<bool(std::uint64_t)>& inUse) {
  if (build.copyExecutable.empty()) return false;
  const std::wstring folder = FolderOf(build.copyExecutable);
  const std::vector<std::wstring> files = BuildFilesOf(executable);
  const std::vector<FileStamp> stamps = StampsOf(files);
  if (CopyIsWhole(folder, stamps)) return true;
  // A folder that is not whole (a file of it deleted by hand) goes first.
  if (GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES && !RemoveCopyFolder(folder)) return false;
  UserOnlySecurity security;
  if (!security.Init(true)) return false;
  const std::wstring part = folder + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
                            std::to_wstring(GetTickCount64()) + kPartExtension;
  if (!CreateDirectoryW(part.c_str(), security.Attributes())) return false;
  std::uint64_t copiedIdentity = 0;
  if (!DigestBuild(files, part, &copiedIdentity) || copiedIdentity != build.identity) {
    RemoveCopyFolder(part);
    return false;
  }
  // Another call may have made the same folder meanwhile: its copies are
  // as good as these.
  if (!MoveFileExW(part.c_str(), folder.c_str(), 0)) {
    RemoveCopyFolder(part);
    return CopyIsWhole(folder, stamps);
  }
  RemoveUnusedCopies(FolderOf(folder), build.identity, inUse);
  return true;
}

bool IdentityOfEngineCopy(const std::wstring& executable, std::uint64_t* identity) {
  const std::wstring folder = FolderOf(executable);
  return FileNameOf(FolderOf(folder)) == kRootName && ParseHex16(FileNameOf(folder), identity);
}
