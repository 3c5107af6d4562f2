// The binding to ONNX Runtime.
//
// The table of functions is kept file-static: the runtime hands out one
// table per process, and every owner's release goes through it. A call that
// fails gives a status, whose message becomes the caller's error and which
// is released at once.
#include "ocr/OcrRuntime.h"

#include <windows.h>

#include "platform/Text.h"

namespace {

// One thread to a run: a page keeps kRunsInFlight runs going at once, which
// keeps two cores busier than one run on two threads (measured under Wine on
// a 1920x1080 page: 5.5 s against 6.8 s, and 10 against 11 s of processor
// time), and a line or a dialog is read as quickly either way.
constexpr int kIntraOpThreads = 1;
// The shared arena's growth (the runtime's arena_extend_strategy): by the
// next power of two, which held less at a page's peak with two runs in
// flight than growing by each request.
constexpr int kArenaNextPowerOfTwo = 0;

const OrtApi* gOrt = nullptr;

// True for a call that succeeded; otherwise false, the runtime's message in
// *error and the status released.
bool Succeeded(OrtStatus* status, std::wstring* error) {
  if (!status) return true;
  const char* message = gOrt->GetErrorMessage(status);
  *error = WideFromUtf8(message ? message : "unknown error");
  gOrt->ReleaseStatus(status);
  return false;
}

std::wstring FileName(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

// The file mapped for reading, and its size; the view lives as long as the
// session that reads the model from it.
bool MapFile(const std::wstring& path, raii::MappedView* view, size_t* size) {
  raii::Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER length{};
  if (!file || !GetFileSizeEx(file.Get(), &length) || length.QuadPart <= 0) return false;
  raii::Handle mapping(CreateFileMappingW(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) return false;
  view->Reset(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0));
  *size = static_cast<size_t>(length.QuadPart);
  return static_cast<bool>(*view);
}

// Options every session shares: the global thread pool, and the
// optimisation `form` asks for (the runtime's own format is optimised
// already; for an .onnx model, measured, a cold call on a small picture is
// quickest without, the optimisation costing more than it saves in one run).
bool MakeSessionOptions(ModelForm form, OrtOwned<OrtSessionOptions>* options, std::wstring* error) {
  OrtSessionOptions* raw = nullptr;
  if (!Succeeded(gOrt->CreateSessionOptions(&raw), error)) return false;
  options->Reset(raw);
  const GraphOptimizationLevel level = form == ModelForm::kFullyOptimised ? ORT_ENABLE_ALL : ORT_DISABLE_ALL;
  if (!Succeeded(gOrt->DisablePerSessionThreads(raw), error) ||
      !Succeeded(gOrt->SetSessionGraphOptimizationLevel(raw, level), error))
    return false;
  // Fully optimised sessions read large pictures, whose runs differ in
  // shape from one to the next: a memory pattern planned for one shape only
  // adds to the peak (measured on a 3840x2160 page: 18 MB more, no faster).
  if (form == ModelForm::kFullyOptimised && !Succeeded(gOrt->DisableMemPattern(raw), error)) return false;
  // Every session takes its working memory from the one arena the
  // runtime's environment holds (see StartRuntime).
  if (!Succeeded(gOrt->AddSessionConfigEntry(raw, "session.use_env_allocators", "1"), error)) return false;
  if (form != ModelForm::kOptimised) return true;
  // The weights are read where they lie in the mapped file too, not copied:
  // about 20 MB less memory for the two models.
  return Succeeded(gOrt->AddSessionConfigEntry(raw, "session.load_model_format", "ORT"), error) &&
         Succeeded(gOrt->AddSessionConfigEntry(raw, "session.use_ort_model_bytes_directly", "1"), error) &&
         Succeeded(gOrt->AddSessionConfigEntry(raw, "session.use_ort_model_bytes_for_initializers", "1"), error);
}

}  // namespace

void ReleaseOrtObject(OrtEnv* object) { gOrt->ReleaseEnv(object); }
void ReleaseOrtObject(OrtArenaCfg* object) { gOrt->ReleaseArenaCfg(object); }
void ReleaseOrtObject(OrtSession* object) { gOrt->ReleaseSession(object); }
void ReleaseOrtObject(OrtSessionOptions* object) { gOrt->ReleaseSessionOptions(object); }
void ReleaseOrtObject(OrtThreadingOptions* object) { gOrt->ReleaseThreadingOptions(object); }
void ReleaseOrtObject(OrtMemoryInfo* object) { gOrt->ReleaseMemoryInfo(object); }
void ReleaseOrtObject(OrtValue* object) { gOrt->ReleaseValue(object); }
void ReleaseOrtObject(OrtRunOptions* object) { gOrt->ReleaseRunOptions(object); }
void ReleaseOrtObject(OrtTensorTypeAndShapeInfo* object) { gOrt->ReleaseTensorTypeAndShapeInfo(object); }

bool StartRuntime(const std::wstring& dllPath, OrtRuntime* runtime, std::wstring* error) {
  // The DLL's own dependencies are looked for beside it first.
  runtime->dll.Reset(LoadLibraryExW(dllPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!runtime->dll) {
    const DWORD code = GetLastError();
    *error = L"cannot load " + dllPath + L" (system error " + std::to_wstring(code) + L")";
    if (code == ERROR_MOD_NOT_FOUND) *error += L"; it needs the Visual C++ 2015-2022 runtime (x64)";
    return false;
  }
  auto getApiBase = reinterpret_cast<OrtGetApiBaseFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(runtime->dll.Get(), "OrtGetApiBase")));
  const OrtApiBase* base = getApiBase ? getApiBase() : nullptr;
  gOrt = base ? base->GetApi(kOrtApiVersion) : nullptr;
  if (!gOrt) {
    *error = dllPath + L" is not ONNX Runtime 1.20 or later";
    return false;
  }
  OrtThreadingOptions* threadingRaw = nullptr;
  if (!Succeeded(gOrt->CreateThreadingOptions(&threadingRaw), error)) return false;
  OrtOwned<OrtThreadingOptions> threading(threadingRaw);
  OrtEnv* env = nullptr;
  // Logging only what is fatal: every failure comes back as a status, and
  // standard error carries one line of ours.
  if (!Succeeded(gOrt->SetGlobalIntraOpNumThreads(threadingRaw, kIntraOpThreads), error) ||
      !Succeeded(gOrt->SetGlobalInterOpNumThreads(threadingRaw, 1), error) ||
      !Succeeded(gOrt->CreateEnvWithGlobalThreadPools(ORT_LOGGING_LEVEL_FATAL, "snaptext", threadingRaw, &env), error))
    return false;
  runtime->env.Reset(env);
  OrtMemoryInfo* memory = nullptr;
  if (!Succeeded(gOrt->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &memory), error)) return false;
  runtime->memory.Reset(memory);
  // One arena for both models' sessions, whatever runs are in flight: a
  // session's own arena keeps what its largest run took, so two runs at
  // once in sessions of their own held 25 to 40 MB more at the peak of a
  // page.
  OrtArenaCfg* arenaRaw = nullptr;
  if (!Succeeded(gOrt->CreateArenaCfg(0, kArenaNextPowerOfTwo, -1, -1, &arenaRaw), error)) return false;
  OrtOwned<OrtArenaCfg> arena(arenaRaw);
  if (!Succeeded(gOrt->CreateAndRegisterAllocator(env, memory, arena.Get()), error)) return false;
  OrtRunOptions* runOptions = nullptr;
  if (!Succeeded(gOrt->CreateRunOptions(&runOptions), error)) return false;
  runtime->runOptions.Reset(runOptions);
  return true;
}

bool OpenModel(const OrtRuntime& runtime, const std::wstring& path, ModelForm form, OrtModel* model,
               std::wstring* error) {
  const bool optimisedForm = form == ModelForm::kOptimised;
  size_t size = 0;
  if (optimisedForm && !MapFile(path, &model->bytes, &size)) {
    *error = FileName(path) + L": cannot map the file (system error " + std::to_wstring(GetLastError()) + L")";
    return false;
  }
  OrtOwned<OrtSessionOptions> options;
  if (!MakeSessionOptions(form, &options, error)) return false;
  OrtSession* session = nullptr;
  OrtStatus* status =
      optimisedForm
          ? gOrt->CreateSessionFromArray(runtime.env.Get(), model->bytes.Get(), size, options.Get(), &session)
          : gOrt->CreateSession(runtime.env.Get(), path.c_str(), options.Get(), &session);
  if (!Succeeded(status, error)) {
    *error = FileName(path) + L": " + *error;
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

bool SaveOptimisedModel(const OrtRuntime& runtime, const std::wstring& modelPath, const std::wstring& optimisedPath,
                        std::wstring* error) {
  // The extended level and no further: its result runs on any x86_64
  // processor, where the highest level would fix a memory layout for this
  // one's vector width.
  OrtSessionOptions* raw = nullptr;
  if (!Succeeded(gOrt->CreateSessionOptions(&raw), error)) return false;
  OrtOwned<OrtSessionOptions> options(raw);
  if (!Succeeded(gOrt->DisablePerSessionThreads(raw), error) ||
      !Succeeded(gOrt->SetSessionGraphOptimizationLevel(raw, ORT_ENABLE_EXTENDED), error) ||
      !Succeeded(gOrt->AddSessionConfigEntry(raw, "session.save_model_format", "ORT"), error) ||
      !Succeeded(gOrt->SetOptimizedModelFilePath(raw, optimisedPath.c_str()), error))
    return false;
  OrtSession* session = nullptr;
  if (!Succeeded(gOrt->CreateSession(runtime.env.Get(), modelPath.c_str(), raw, &session), error)) {
    *error = FileName(modelPath) + L": " + *error;
    return false;
  }
  OrtOwned<OrtSession> written(session);
  return true;
}

// The flag is the runtime's own, read by its runs between their steps; its
// calls fail only for a null options object, which a started runtime has not.
void EndRuns(const OrtRuntime& runtime) {
  std::wstring ignored;
  Succeeded(gOrt->RunOptionsSetTerminate(runtime.runOptions.Get()), &ignored);
}

void AllowRuns(const OrtRuntime& runtime) {
  std::wstring ignored;
  Succeeded(gOrt->RunOptionsUnsetTerminate(runtime.runOptions.Get()), &ignored);
}

bool RunModel(const OrtRuntime& runtime, const OrtModel& model, float* input, size_t count, const int64_t shape[4],
              ModelOutput* out, std::wstring* error) {
  OrtValue* tensor = nullptr;
  if (!Succeeded(gOrt->CreateTensorWithDataAsOrtValue(runtime.memory.Get(), input, count * sizeof(float), shape, 4,
                                                      ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &tensor),
                 error))
    return false;
  OrtOwned<OrtValue> inputValue(tensor);
  const char* inputName = model.input.c_str();
  const char* outputName = model.output.c_str();
  OrtValue* result = nullptr;
  if (!Succeeded(gOrt->Run(model.session.Get(), runtime.runOptions.Get(), &inputName, &tensor, 1, &outputName, 1,
                           &result),
                 error))
    return false;
  out->value.Reset(result);
  OrtTensorTypeAndShapeInfo* info = nullptr;
  if (!Succeeded(gOrt->GetTensorTypeAndShape(result, &info), error)) return false;
  OrtOwned<OrtTensorTypeAndShapeInfo> infoOwner(info);
  size_t dimensions = 0;
  if (!Succeeded(gOrt->GetDimensionsCount(info, &dimensions), error)) return false;
  out->shape.assign(dimensions, 0);
  if (!Succeeded(gOrt->GetDimensions(info, out->shape.data(), dimensions), error)) return false;
  void* data = nullptr;
  if (!Succeeded(gOrt->GetTensorMutableData(result, &data), error)) return false;
  out->data = static_cast<const float*>(data);
  return true;
}
