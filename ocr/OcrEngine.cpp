// The recognition engine on ONNX Runtime.
//
// The runtime is loaded at run time from the recogniser's folder and reached
// through its table of functions (OrtApi.h). Every object it hands out is held
// by an owner that releases it through the same table; the owners are
// declared in the order that lets them go first to last: values, sessions,
// options, the environment (whose release joins the thread pool), the DLL.
//
// Creating the two sessions is most of a cold call. Each model is loaded in
// the runtime's own format, optimised once when the tool is built
// (PrepareOptimisedModels), straight from a mapped view of the file and with
// no optimisation at load. Both sessions share one global thread pool of
// kIntraOpThreads. They are created one after the other: measured under Wine,
// creating them on two threads at once, or the recognition session while
// detection runs, is slower than in turn (both threads fight over the same
// page faults and the same two cores).
#include "tools/recognizer/OcrEngine.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/Raii.h"
#include "platform/Text.h"
#include "tools/recognizer/OcrCli.h"
#include "tools/recognizer/OcrDetect.h"
#include "tools/recognizer/OcrLayout.h"
#include "tools/recognizer/OcrRecognize.h"
#include "tools/recognizer/OcrText.h"
#include "tools/recognizer/OrtApi.h"

namespace {

// Measured on this two-core machine under Wine: two threads beat one.
constexpr int kIntraOpThreads = 2;
// Crops recognised in one run of the model. Crops are sorted by shape first,
// so a batch pads little; measured on tables of 6-9 cells, batches of 6 cost
// what single runs do, and they save the per-run overhead on many lines.
constexpr size_t kRecognitionBatch = 6;

const OrtApi* gOrt = nullptr;

template <typename T, void(SNAPTEXT_ORT_CALL* OrtApi::*Release)(T*)>
struct OrtTraits {
  static T* Invalid() { return nullptr; }
  static bool IsValid(T* v) { return v != nullptr; }
  static void Close(T* v) { (gOrt->*Release)(v); }
};
using Env = raii::Owned<OrtEnv*, OrtTraits<OrtEnv, &OrtApi::ReleaseEnv>>;
using Session = raii::Owned<OrtSession*, OrtTraits<OrtSession, &OrtApi::ReleaseSession>>;
using SessionOptions = raii::Owned<OrtSessionOptions*, OrtTraits<OrtSessionOptions, &OrtApi::ReleaseSessionOptions>>;
using ThreadingOptions =
    raii::Owned<OrtThreadingOptions*, OrtTraits<OrtThreadingOptions, &OrtApi::ReleaseThreadingOptions>>;
using MemoryInfo = raii::Owned<OrtMemoryInfo*, OrtTraits<OrtMemoryInfo, &OrtApi::ReleaseMemoryInfo>>;
using Value = raii::Owned<OrtValue*, OrtTraits<OrtValue, &OrtApi::ReleaseValue>>;
using ShapeInfo =
    raii::Owned<OrtTensorTypeAndShapeInfo*, OrtTraits<OrtTensorTypeAndShapeInfo, &OrtApi::ReleaseTensorTypeAndShapeInfo>>;

struct ModuleTraits {
  static HMODULE Invalid() { return nullptr; }
  static bool IsValid(HMODULE v) { return v != nullptr; }
  static void Close(HMODULE v) { ::FreeLibrary(v); }
};
using Module = raii::Owned<HMODULE, ModuleTraits>;

double Milliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// True for a call that succeeded; otherwise false, the runtime's message in
// *error and the status released.
bool Succeeded(OrtStatus* status, std::wstring* error) {
  if (!status) return true;
  const char* message = gOrt->GetErrorMessage(status);
  *error = WideFromUtf8(message ? message : "unknown error");
  gOrt->ReleaseStatus(status);
  return false;
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ReadSmallFile(const std::wstring& path, std::string* bytes) {
  raii::Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > (16 << 20)) return false;
  bytes->assign(static_cast<size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  if (!bytes->empty() && !ReadFile(file.Get(), &(*bytes)[0], static_cast<DWORD>(bytes->size()), &got, nullptr))
    return false;
  bytes->resize(got);
  return true;
}

std::wstring FileName(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

struct ViewTraits {
  static const void* Invalid() { return nullptr; }
  static bool IsValid(const void* v) { return v != nullptr; }
  static void Close(const void* v) { ::UnmapViewOfFile(v); }
};
using View = raii::Owned<const void*, ViewTraits>;

// A file mapped for reading; the runtime reads an optimised model from it in
// place, so the view lives as long as the session.
struct MappedFile {
  View view;
  size_t size = 0;
};

bool MapFile(const std::wstring& path, MappedFile* file) {
  raii::Handle handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  if (!handle || !GetFileSizeEx(handle.Get(), &size) || size.QuadPart <= 0) return false;
  raii::Handle mapping(CreateFileMappingW(handle.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) return false;
  file->view.Reset(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0));
  file->size = static_cast<size_t>(size.QuadPart);
  return static_cast<bool>(file->view);
}

// The optimised form of a model is used when it exists and is not older than
// the model it was made from (a model replaced by hand is not shadowed).
bool IsCurrentOptimisedForm(const std::wstring& model, const std::wstring& optimised) {
  WIN32_FILE_ATTRIBUTE_DATA source{}, made{};
  if (!GetFileAttributesExW(optimised.c_str(), GetFileExInfoStandard, &made)) return false;
  if (!GetFileAttributesExW(model.c_str(), GetFileExInfoStandard, &source)) return true;
  return CompareFileTime(&made.ftLastWriteTime, &source.ftLastWriteTime) >= 0;
}

// One model: its session, the bytes it may read in place, and the names of
// its one input and one output. The bytes are declared first, so the
// session goes before them.
struct Model {
  MappedFile bytes;
  Session session;
  std::string input;
  std::string output;
};

// The session options every model shares: the global thread pool, and no
// optimisation at load for a model in the runtime's own (optimised) format.
bool MakeSessionOptions(bool optimisedForm, SessionOptions* options, std::wstring* error) {
  OrtSessionOptions* raw = nullptr;
  if (!Succeeded(gOrt->CreateSessionOptions(&raw), error)) return false;
  options->Reset(raw);
  if (!Succeeded(gOrt->DisablePerSessionThreads(raw), error)) return false;
  // A model of the .onnx form: measured, a cold call is quickest with no
  // optimisation at load, whose cost exceeds what it saves in one run.
  if (!Succeeded(gOrt->SetSessionGraphOptimizationLevel(raw, ORT_DISABLE_ALL), error)) return false;
  if (!optimisedForm) return true;
  return Succeeded(gOrt->AddSessionConfigEntry(raw, "session.load_model_format", "ORT"), error) &&
         Succeeded(gOrt->AddSessionConfigEntry(raw, "session.use_ort_model_bytes_directly", "1"), error);
}

bool OpenModel(const OrtEnv* env, const std::wstring& path, const std::wstring& optimisedPath, Model* model,
               std::wstring* error) {
  const bool optimised = IsCurrentOptimisedForm(path, optimisedPath) && MapFile(optimisedPath, &model->bytes);
  SessionOptions options;
  if (!MakeSessionOptions(optimised, &options, error)) return false;
  OrtSession* session = nullptr;
  OrtStatus* status =
      optimised ? gOrt->CreateSessionFromArray(env, model->bytes.view.Get(), model->bytes.size, options.Get(), &session)
                : gOrt->CreateSession(env, path.c_str(), options.Get(), &session);
  if (!Succeeded(status, error)) {
    *error = FileName(optimised ? optimisedPath : path) + L": " + *error;
    return false;
  }
  model->session.Reset(session);
  OrtAllocator* allocator = nullptr;
  if (!Succeeded(gOrt->GetAllocatorWithDefaultOptions(&allocator), error)) return false;
  char* name = nullptr;
  if (!Succeeded(gOrt->SessionGetInputName(session, 0, allocator, &name), error)) return false;
  model->input = name;
  gOrt->AllocatorFree(allocator, name);
  if (!Succeeded(gOrt->SessionGetOutputName(session, 0, allocator, &name), error)) return false;
  model->output = name;
  gOrt->AllocatorFree(allocator, name);
  return true;
}

// The model's output for a 4-dimensional float input.
struct Output {
  Value value;
  std::vector<int64_t> shape;
  const float* data = nullptr;
};

bool RunModel(const Model& model, const OrtMemoryInfo* memory, std::vector<float>& input, const int64_t shape[4],
              Output* out, std::wstring* error) {
  OrtValue* tensor = nullptr;
  if (!Succeeded(gOrt->CreateTensorWithDataAsOrtValue(memory, input.data(), input.size() * sizeof(float), shape, 4,
                                                      ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &tensor),
                 error))
    return false;
  Value inputValue(tensor);
  const char* inputName = model.input.c_str();
  const char* outputName = model.output.c_str();
  OrtValue* result = nullptr;
  if (!Succeeded(gOrt->Run(model.session.Get(), nullptr, &inputName, &tensor, 1, &outputName, 1, &result), error))
    return false;
  out->value.Reset(result);
  OrtTensorTypeAndShapeInfo* info = nullptr;
  if (!Succeeded(gOrt->GetTensorTypeAndShape(result, &info), error)) return false;
  ShapeInfo infoOwner(info);
  size_t count = 0;
  if (!Succeeded(gOrt->GetDimensionsCount(info, &count), error)) return false;
  out->shape.assign(count, 0);
  if (!Succeeded(gOrt->GetDimensions(info, out->shape.data(), count), error)) return false;
  void* data = nullptr;
  if (!Succeeded(gOrt->GetTensorMutableData(result, &data), error)) return false;
  out->data = static_cast<const float*>(data);
  return true;
}

std::vector<TextBox> Detect(const Model& model, const OrtMemoryInfo* memory, const ColourImage& picture,
                            std::wstring* error, bool* ok) {
  *ok = false;
  const DetectionSize size = ChooseDetectionSize(picture.width, picture.height, EstimateTextHeight(picture));
  std::vector<float> input = DetectionInput(picture, size);
  const int64_t shape[4] = {1, 3, size.height, size.width};
  Output out;
  if (!RunModel(model, memory, input, shape, &out, error)) return {};
  if (out.shape.size() != 4 || out.shape[2] != size.height || out.shape[3] != size.width) {
    *error = L"the detection model gave a map of an unexpected shape";
    return {};
  }
  *ok = true;
  return BoxesFromProbabilityMap(out.data, size, picture.width, picture.height);
}

// The text of one crop with its word spaces, from the model's steps.
std::wstring CropText(const DecodedText& decoded, const ColourImage& crop, int batchWidth) {
  // Each step of the output covers batchWidth / steps input columns; the crop
  // was scaled to scaledWidth of them.
  const int scaledWidth = std::min(RecognitionWidth(crop.width, crop.height), batchWidth);
  const double columnsPerStep = static_cast<double>(batchWidth) / std::max(decoded.steps, 1);
  const double cropPerColumn = static_cast<double>(crop.width) / scaledWidth;
  std::vector<PlacedChar> placed;
  for (const DecodedChar& c : decoded.chars) {
    const double step = (c.firstStep + c.lastStep + 1) / 2.0;
    placed.push_back({c.text, step * columnsPerStep * cropPerColumn});
  }
  return JoinWithWordSpaces(placed, InkProfileOf(crop));
}

bool Recognize(const Model& model, const OrtMemoryInfo* memory, const ColourImage& picture,
               const std::vector<TextBox>& boxes, const std::vector<std::wstring>& keys,
               std::vector<std::wstring>* texts, std::wstring* error) {
  texts->assign(boxes.size(), std::wstring());
  std::vector<ColourImage> crops;
  for (const TextBox& box : boxes) crops.push_back(CropImage(picture, box.left, box.top, box.right, box.bottom));
  // Batches of crops of similar shape pad the least.
  std::vector<size_t> order(crops.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return static_cast<double>(crops[a].width) / crops[a].height < static_cast<double>(crops[b].width) / crops[b].height;
  });
  for (size_t start = 0; start < order.size(); start += kRecognitionBatch) {
    const size_t count = std::min(kRecognitionBatch, order.size() - start);
    std::vector<ColourImage> batch;
    for (size_t i = 0; i < count; ++i) batch.push_back(crops[order[start + i]]);
    const int width = BatchWidth(batch);
    std::vector<float> input = RecognitionInput(batch, width);
    const int64_t shape[4] = {static_cast<int64_t>(count), 3, kRecognitionHeight, width};
    Output out;
    if (!RunModel(model, memory, input, shape, &out, error)) return false;
    if (out.shape.size() != 3 || out.shape[0] != static_cast<int64_t>(count) || out.shape[1] <= 0 ||
        out.shape[2] <= static_cast<int64_t>(keys.size())) {
      *error = L"the recognition model gave scores of an unexpected shape";
      return false;
    }
    const int steps = static_cast<int>(out.shape[1]);
    const int classes = static_cast<int>(out.shape[2]);
    for (size_t i = 0; i < count; ++i) {
      const DecodedText decoded =
          CtcGreedyDecode(out.data + i * static_cast<size_t>(steps) * classes, steps, classes, keys);
      (*texts)[order[start + i]] = CropText(decoded, batch[i], width);
    }
  }
  return true;
}

// The loaded runtime: the DLL, its environment with the thread pool, and the
// description of plain memory that input tensors live in. The DLL goes last.
struct Runtime {
  Module dll;
  Env env;
  MemoryInfo memory;
};

bool StartRuntime(const std::wstring& path, Runtime* runtime, std::wstring* error) {
  // The DLL's own dependencies are looked for beside it first.
  runtime->dll.Reset(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!runtime->dll) {
    const DWORD code = GetLastError();
    *error = L"cannot load " + path + L" (system error " + std::to_wstring(code) + L")";
    if (code == ERROR_MOD_NOT_FOUND) *error += L"; it needs the Visual C++ 2015-2022 runtime (x64)";
    return false;
  }
  auto getApiBase = reinterpret_cast<OrtGetApiBaseFunction>(
      reinterpret_cast<void*>(GetProcAddress(runtime->dll.Get(), "OrtGetApiBase")));
  const OrtApiBase* base = getApiBase ? getApiBase() : nullptr;
  gOrt = base ? base->GetApi(kOrtApiVersion) : nullptr;
  if (!gOrt) {
    *error = path + L" is not ONNX Runtime 1.20 or later";
    return false;
  }
  OrtThreadingOptions* threadingRaw = nullptr;
  if (!Succeeded(gOrt->CreateThreadingOptions(&threadingRaw), error)) return false;
  ThreadingOptions threading(threadingRaw);
  OrtEnv* env = nullptr;
  OrtMemoryInfo* memory = nullptr;
  // Logging only what is fatal: every failure comes back as a status, and
  // standard error carries one line of ours.
  if (!Succeeded(gOrt->SetGlobalIntraOpNumThreads(threadingRaw, kIntraOpThreads), error) ||
      !Succeeded(gOrt->SetGlobalInterOpNumThreads(threadingRaw, 1), error) ||
      !Succeeded(gOrt->CreateEnvWithGlobalThreadPools(ORT_LOGGING_LEVEL_FATAL, "snaptext", threadingRaw, &env), error))
    return false;
  runtime->env.Reset(env);
  if (!Succeeded(gOrt->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &memory), error)) return false;
  runtime->memory.Reset(memory);
  return true;
}

EngineResult Failure(int code, const std::wstring& message) {
  EngineResult result;
  result.exitCode = code;
  result.error = message;
  return result;
}

}  // namespace

EngineFiles EngineFilesIn(const std::wstring& folder) {
  EngineFiles files;
  files.runtime = folder + L"\\onnxruntime.dll";
  files.detectionModel = folder + L"\\ch_PP-OCRv4_det_infer.onnx";
  files.recognitionModel = folder + L"\\ch_PP-OCRv4_rec_infer.onnx";
  files.optimisedDetectionModel = folder + L"\\ch_PP-OCRv4_det_infer.ort";
  files.optimisedRecognitionModel = folder + L"\\ch_PP-OCRv4_rec_infer.ort";
  files.keys = folder + L"\\ppocr_keys_v1.txt";
  return files;
}

bool IsPlainPicture(const ColourImage& picture) {
  for (size_t i = 3; i < picture.bgr.size(); i += 3) {
    if (!std::equal(picture.bgr.begin() + i, picture.bgr.begin() + i + 3, picture.bgr.begin())) return false;
  }
  return true;
}

EngineResult RecognizePicture(const ColourImage& picture, const std::wstring& folder, EngineTimes* times) {
  const EngineFiles files = EngineFilesIn(folder);
  for (const std::wstring* path : {&files.runtime, &files.detectionModel, &files.recognitionModel, &files.keys}) {
    if (!FileExists(*path)) return Failure(kOcrExitEngineMissing, L"missing " + *path);
  }
  std::string keyBytes;
  if (!ReadSmallFile(files.keys, &keyBytes))
    return Failure(kOcrExitEngineMissing, L"cannot read " + files.keys);
  const std::vector<std::wstring> keys = ParseKeys(keyBytes);

  auto begun = std::chrono::steady_clock::now();
  Runtime runtime;
  std::wstring error;
  if (!StartRuntime(files.runtime, &runtime, &error)) return Failure(kOcrExitEngineFailed, error);
  times->runtimeLoad = Milliseconds(begun);

  begun = std::chrono::steady_clock::now();
  Model detector;
  if (!OpenModel(runtime.env.Get(), files.detectionModel, files.optimisedDetectionModel, &detector, &error))
    return Failure(kOcrExitEngineFailed, L"ONNX Runtime: " + error);
  times->detectionSession = Milliseconds(begun);
  begun = std::chrono::steady_clock::now();
  Model recognizer;
  if (!OpenModel(runtime.env.Get(), files.recognitionModel, files.optimisedRecognitionModel, &recognizer, &error))
    return Failure(kOcrExitEngineFailed, L"ONNX Runtime: " + error);
  times->recognitionSession = Milliseconds(begun);

  begun = std::chrono::steady_clock::now();
  bool detected = false;
  const std::vector<TextBox> boxes = Detect(detector, runtime.memory.Get(), picture, &error, &detected);
  if (!detected) return Failure(kOcrExitEngineFailed, L"ONNX Runtime: " + error);
  times->detection = Milliseconds(begun);

  begun = std::chrono::steady_clock::now();
  std::vector<std::wstring> texts;
  if (!Recognize(recognizer, runtime.memory.Get(), picture, boxes, keys, &texts, &error))
    return Failure(kOcrExitEngineFailed, L"ONNX Runtime: " + error);
  EngineResult result;
  result.text = JoinLines(boxes, texts);
  times->recognition = Milliseconds(begun);
  return result;
}

int PrepareOptimisedModels(const std::wstring& folder, std::wstring* error) {
  const EngineFiles files = EngineFilesIn(folder);
  for (const std::wstring* path : {&files.runtime, &files.detectionModel, &files.recognitionModel}) {
    if (!FileExists(*path)) {
      *error = L"missing " + *path;
      return kOcrExitEngineMissing;
    }
  }
  Runtime runtime;
  if (!StartRuntime(files.runtime, &runtime, error)) return kOcrExitEngineFailed;
  const std::pair<const std::wstring*, const std::wstring*> models[] = {
      {&files.detectionModel, &files.optimisedDetectionModel},
      {&files.recognitionModel, &files.optimisedRecognitionModel}};
  for (const auto& [model, optimised] : models) {
    // The extended level and no further: its result runs on any x86_64
    // processor, where the highest level would fix a memory layout for this
    // one's vector width.
    SessionOptions options;
    OrtSessionOptions* raw = nullptr;
    if (!Succeeded(gOrt->CreateSessionOptions(&raw), error)) return kOcrExitEngineFailed;
    options.Reset(raw);
    if (!Succeeded(gOrt->DisablePerSessionThreads(raw), error) ||
        !Succeeded(gOrt->SetSessionGraphOptimizationLevel(raw, ORT_ENABLE_EXTENDED), error) ||
        !Succeeded(gOrt->AddSessionConfigEntry(raw, "session.save_model_format", "ORT"), error) ||
        !Succeeded(gOrt->SetOptimizedModelFilePath(raw, optimised->c_str()), error))
      return kOcrExitEngineFailed;
    OrtSession* session = nullptr;
    if (!Succeeded(gOrt->CreateSession(runtime.env.Get(), model->c_str(), raw, &session), error)) {
      *error = L"ONNX Runtime: " + FileName(*model) + L": " + *error;
      return kOcrExitEngineFailed;
    }
    Session owner(session);
  }
  return kOcrExitOk;
}
