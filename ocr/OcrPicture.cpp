// Reading a picture file whole, then decoding it. The file may be written
// to by the program that made it while it is read (a capture saved again):
// it is opened with every sharing flag, and read in chunks the system takes.
#include "ocr/OcrPicture.h"

#include <windows.h>

#include <algorithm>

#include "ocr/OcrCli.h"
#include "platform/ByteBuffer.h"
#include "platform/Paths.h"
#include "platform/Raii.h"
#include "platform/Text.h"

namespace {

// The whole file, or false with the system's error code.
bool ReadWholeFile(const std::wstring& path, ByteBuffer* bytes, DWORD* error) {
  raii::Handle file(::CreateFileW(ExtendedLengthPath(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    *error = ::GetLastError();
    return false;
  }
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.Get(), &size)) {
    *error = ::GetLastError();
    return false;
  }
  if (static_cast<unsigned long long>(size.QuadPart) > kMaxImageFileBytes) {
    *error = ERROR_FILE_TOO_LARGE;
    return false;
  }
  bytes->assign(static_cast<size_t>(size.QuadPart), 0);
  size_t done = 0;
  while (done < bytes->size()) {
    DWORD got = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes->size() - done, 1 << 24));
    if (!::ReadFile(file.Get(), bytes->data() + done, chunk, &got, nullptr)) {
      *error = ::GetLastError();
      return false;
    }
    if (got == 0) break;
    done += got;
  }
  bytes->resize(done);
  return true;
}

}  // namespace

int ReadPictureFile(const std::wstring& path, ColourImage* picture, std::wstring* error) {
  ByteBuffer file;
  DWORD systemError = 0;
  if (!ReadWholeFile(path, &file, &systemError)) {
    *error = L"cannot read \"" + path + L"\" (system error " + std::to_wstring(systemError) + L")";
    return kOcrExitUnreadable;
  }
  DecodedBmp decoded = DecodeBmp(file);
  if (!decoded.error.empty()) {
    *error = L"cannot decode \"" + path + L"\": " + WideFromUtf8(decoded.error);
    return kOcrExitUndecodable;
  }
  *picture = std::move(decoded.image);
  return kOcrExitOk;
}
