// The engine's files: names, presence, the key file and the optimised
// forms of the models.
#include "ocr/OcrModels.h"

#include <windows.h>

#include <string>

#include "ocr/OcrCli.h"
#include "ocr/OcrRecognize.h"
#include "ocr/OcrRuntime.h"
#include "platform/Paths.h"
#include "platform/Raii.h"

namespace {

// The key file is a few hundred kilobytes; anything far larger is not it.
constexpr long long kMaxKeyFileBytes = 16 << 20;

// The engine's files by name, the one list of them: a file a recognition
// cannot do without is required.
struct EngineFileName {
  // Pointer to the EngineFiles field this entry fills, so one table drives how the paths are
  // built, listed and checked.
  std::wstring EngineFiles::*member;
  const wchar_t* name;
  bool required;
};
// This order is the order EngineFileList returns and MissingEngineFile checks, so the runtime is
// reported before the models when several are absent.
const EngineFileName kEngineFileNames[] = {
    {&EngineFiles::runtime, L"onnxruntime.dll", true},
    {&EngineFiles::detectionModel, L"ch_PP-OCRv4_det_infer.onnx", true},
    {&EngineFiles::recognitionModel, L"ch_PP-OCRv4_rec_infer.onnx", true},
    {&EngineFiles::keys, L"ppocr_keys_v1.txt", true},
    {&EngineFiles::optimisedDetectionModel, L"ch_PP-OCRv4_det_infer.ort", false},
    {&EngineFiles::optimisedRecognitionModel, L"ch_PP-OCRv4_rec_infer.ort", false},
};

bool FileExists(const std::wstring& path) {
  // A directory bearing the file's name counts as absent, as does a path whose attributes cannot
  // be read.
  const DWORD attributes = GetFileAttributesW(ExtendedLengthPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

EngineFiles EngineFilesIn(const std::wstring& folder) {
  EngineFiles files;
  // Each path is the folder, one backslash and the name: a folder C:\tool gives
  // C:\tool\onnxruntime.dll.
  for (const EngineFileName& file : kEngineFileNames) files.*file.member = folder + L"\\" + file.name;
  return files;
}

std::vector<std::wstring> EngineFileList(const EngineFiles& files) {
  std::vector<std::wstring> list;
  for (const EngineFileName& file : kEngineFileNames) list.push_back(files.*file.member);
  return list;
}

std::wstring MissingEngineFile(const EngineFiles& files) {
  for (const EngineFileName& file : kEngineFileNames) {
    // Only required entries are tested, so absent optimised forms never make the engine count as
    // missing.
    if (file.required && !FileExists(files.*file.member)) return files.*file.member;
  }
  return std::wstring();
}

bool UsesOptimisedForm(const std::wstring& model, const std::wstring& optimised) {
  WIN32_FILE_ATTRIBUTE_DATA source{}, made{};
  if (!GetFileAttributesExW(optimised.c_str(), GetFileExInfoStandard, &made)) return false;
  // When the model's own times cannot be read, the optimised form is taken.
  if (!GetFileAttributesExW(model.c_str(), GetFileExInfoStandard, &source)) return true;
  // Equal write times count as current; only an optimised form strictly older than its model is
  // passed over.
  return CompareFileTime(&made.ftLastWriteTime, &source.ftLastWriteTime) >= 0;
}

bool ReadKeyFile(const std::wstring& path, std::vector<std::wstring>* keys) {
  raii::Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size{};
  // Files over 16 << 20 = 16777216 bytes are refused before any buffer is made for them.
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > kMaxKeyFileBytes) return false;
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  // An empty file skips the read and gives ParseKeys no bytes; one read call is made, and a short
  // read is trimmed by the resize below.
  if (!bytes.empty() && !ReadFile(file.Get(), &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr))
    return false;
  bytes.resize(got);
  *keys = ParseKeys(bytes);
  return true;
}

int PrepareOptimisedModels(const std::wstring& folder, std::wstring* error) {
  const EngineFiles files = EngineFilesIn(folder);
  // The key file is not needed to optimise the models, so only these three are checked here.
  for (const std::wstring* path : {&files.runtime, &files.detectionModel, &files.recognitionModel}) {
    if (!FileExists(*path)) {
      *error = L"missing " + *path;
      return kOcrExitEngineMissing;
    }
  }
  OrtRuntime runtime;
  // The runtime must be started before any model is converted; on failure its reason is already in
  // *error.
  if (!StartRuntime(files.runtime, &runtime, error)) return kOcrExitEngineFailed;
  const std::pair<const std::wstring*, const std::wstring*> models[] = {
      {&files.detectionModel, &files.optimisedDetectionModel},
      {&files.recognitionModel, &files.optimisedRecognitionModel}};
  for (const auto& [model, optimised] : models) {
    // Detection is written before recognition; a failure stops there, and a form already written
    // stays in place.
    if (!SaveOptimisedModel(runtime, *model, *optimised, error)) {
      *error = L"ONNX Runtime: " + *error;
      return kOcrExitEngineFailed;
    }
  }
  return kOcrExitOk;
}
