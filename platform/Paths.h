#pragma once
// Path lengths the system's plain (not "\\?\") file and process calls take.
#include <windows.h>

#include <string>

// Windows takes a current directory of at most MAX_PATH - 2 characters (its
// trailing backslash and the terminating zero make MAX_PATH). Wine takes a
// longer one, and then cannot start a process in it: CreateProcessW fails
// with ERROR_PATH_NOT_FOUND, and from about the third attempt in the same
// process it hangs or corrupts the heap (seen with a program that does
// nothing but set such a directory and start "cmd.exe /c exit" three
// times). A longer directory is never made current, and no process is
// started from one.
constexpr size_t kMaxCurrentDirectoryLength = MAX_PATH - 2;

inline bool FitsAsCurrentDirectory(const std::wstring& directory) {
  return directory.size() <= kMaxCurrentDirectoryLength;
}

// A file path the plain file calls take: at most MAX_PATH - 1 characters.
inline bool FitsInMaxPath(const std::wstring& path) { return path.size() < MAX_PATH; }

// A full path as the file calls that take the "\\?\" form (CreateFileW,
// GetFileAttributesExW, CreateDirectoryW, MoveFileExW, DeleteFileW,
// RemoveDirectoryW, FindFirstFileW) reach it at any length: one that does
// not fit in MAX_PATH as "\\?\C:\..." or "\\?\UNC\server\share\...", one
// that fits as it is. That form is taken literally (no "..", no "/"), so it
// is for full paths the system made (GetFullPathNameW, GetModuleFileNameW);
// a relative path, or one already in a device form, is left as it is.
// Never for a current directory or a program to start (see above).
inline std::wstring ExtendedLengthPath(const std::wstring& path) {
  if (FitsInMaxPath(path) || path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0) return path;
  if (path.size() > 2 && path[1] == L':' && path[2] == L'\\') return L"\\\\?\\" + path;
  if (path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  return path;
}

// The full path of the running executable, however long; empty when the
// system cannot tell.
inline std::wstring ModuleFilePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0) return std::wstring();
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    // Long paths: grow the buffer until the whole path fits.
    if (path.size() >= 32768) return std::wstring();
    path.resize(path.size() * 2);
  }
}
