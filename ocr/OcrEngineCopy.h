#pragma once
// The build a resident engine runs from: copies of the recogniser's
// executable and engine files, made once per build in a folder of the
// user's own under the user's temporary folder and named by the build's
// identity. The engine holds none of the originals open, so they can be
// replaced or deleted while it runs; it watches them instead, and ends
// when they change.
//
// The identity is a digest of the originals' contents (OcrResidentRules.h),
// remembered beside the copies under the key of the files' stamps, so a
// call reads the files' contents only when the stamps changed, and copies
// them only for a build that has no folder yet. The folders' names are
// sixteen hexadecimal digits of our own making; a folder of copies is only
// ever there whole (made under another name, then renamed), and a folder
// no engine runs from is removed when another build is copied.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ocr/OcrResidentRules.h"

// The build's files: the executable and the engine files beside it
// (OcrModels.h's list), in the order the identity takes them.
std::vector<std::wstring> BuildFilesOf(const std::wstring& executable);

// The files' stamps now; a file that cannot be opened is absent.
std::vector<FileStamp> StampsOf(const std::vector<std::wstring>& files);

// The build of an executable as its resident engine knows it.
struct EngineBuild {
  std::uint64_t identity = 0;
  // The executable of the build's copies: the image an engine of it runs,
  // in the folder it runs in. Empty when that path would be too long for a
  // program's start or its folder for a current directory: no engine then.
  std::wstring copyExecutable;
};

// The build of the executable at that path: its identity remembered for
// the files' stamps, or read from their contents and then remembered.
// False when it cannot be told (the folder of copies cannot be made or is
// someone else's, a file cannot be read, or the files changed meanwhile).
bool IdentifyBuild(const std::wstring& executable, EngineBuild* build);

// The copies of the build of the executable at that path made whole (a
// build whose folder is there already is not copied again); false when
// there can be none (no copy path, the files changed since they were
// identified, a disk error). Folders of other builds that inUse does not
// claim are removed once a new one is made.
bool PrepareEngineCopy(const std::wstring& executable, const EngineBuild& build,
                       const std::function<bool(std::uint64_t)>& inUse);

// The identity of the build whose copy the executable is, read from its
// folder's name; false when it is not in such a folder.
bool IdentityOfEngineCopy(const std::wstring& executable, std::uint64_t* identity);
