// The path lengths the system's calls take, and the long form of a full
// path for the calls that take it.
#include <gtest/gtest.h>

#include <string>

#include "platform/Paths.h"

namespace {

TEST(ExtendedLengthPath, OnlyAFullPathTooLongForMaxPathTakesTheLongForm) {
  const std::wstring longTail(300, L'd');
  const std::wstring fits = L"C:\\" + std::wstring(MAX_PATH - 4, L'a');  // MAX_PATH - 1 characters
  const struct {
    const char* name;
    std::wstring path;
    std::wstring expected;
  } rows[] = {
      {"ShortDrivePath", L"C:\\Tools\\x.exe", L"C:\\Tools\\x.exe"},
      {"JustFitsInMaxPath", fits, fits},
      {"OneCharacterMore", fits + L"b", L"\\\\?\\" + fits + L"b"},
      {"LongDrivePath", L"D:\\" + longTail, L"\\\\?\\D:\\" + longTail},
      {"LongUncPath", L"\\\\server\\share\\" + longTail, L"\\\\?\\UNC\\server\\share\\" + longTail},
      {"AlreadyLongForm", L"\\\\?\\C:\\" + longTail, L"\\\\?\\C:\\" + longTail},
      {"DeviceForm", L"\\\\.\\pipe\\" + longTail, L"\\\\.\\pipe\\" + longTail},
      {"LongRelativePath", L"dir\\" + longTail, L"dir\\" + longTail},
      {"LongDriveRelativePath", L"C:" + longTail, L"C:" + longTail},
  };
  for (const auto& row : rows) EXPECT_EQ(ExtendedLengthPath(row.path), row.expected) << row.name;
}

}  // namespace
