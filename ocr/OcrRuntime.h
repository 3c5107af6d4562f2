#pragma once
// The binding to ONNX Runtime: the DLL loaded at run time from the
// recogniser's folder and reached through its table of functions
// (OrtApi.h), the sessions of the models, and one run of a model. Every
// object the runtime hands out is held by an owner (OrtOwned) that releases
// it through the same table, so nothing is left behind on any path.
//
// One runtime is loaded per process: the table it hands out serves every
// owner, so an OrtRuntime outlives every session, value and option made
// through it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ocr/OrtApi.h"
#include "platform/Raii.h"

// Releases an object through the loaded runtime's table.
void ReleaseOrtObject(OrtEnv* object);
void ReleaseOrtObject(OrtArenaCfg* object);
void ReleaseOrtObject(OrtSession* object);
void ReleaseOrtObject(OrtSessionOptions* object);
void ReleaseOrtObject(OrtThreadingOptions* object);
void ReleaseOrtObject(OrtMemoryInfo* object);
void ReleaseOrtObject(OrtValue* object);
void ReleaseOrtObject(OrtRunOptions* object);
void ReleaseOrtObject(OrtTensorTypeAndShapeInfo* object);

template <typename T>
struct OrtTraits {
  static T* Invalid() { return nullptr; }
  static bool IsValid(T* v) { return v != nullptr; }
  static void Close(T* v) { ReleaseOrtObject(v); }
};
template <typename T>
using OrtOwned = raii::Owned<T*, OrtTraits<T>>;

// The loaded runtime: the DLL, its environment with the one global thread
// pool the sessions share, the description of plain memory that input
// tensors live in, and the options every run is made with (EndRuns).
// Declared so that they go in the right order: the run options and the
// memory description, the environment (whose release joins the thread
// pool), the DLL.
struct OrtRuntime {
  raii::Module dll;
  OrtOwned<OrtEnv> env;
  OrtOwned<OrtMemoryInfo> memory;
  OrtOwned<OrtRunOptions> runOptions;
};

// Loads the DLL (its own dependencies looked for beside it) and starts the
// environment; false and the reason in *error when it cannot.
bool StartRuntime(const std::wstring& dllPath, OrtRuntime* runtime, std::wstring* error);

// One model: its session, the bytes it may read in place, and the names of
// its one input and one output. The bytes are declared first, so the session
// goes before them.
struct OrtModel {
  raii::MappedView bytes;
  OrtOwned<OrtSession> session;
  std::string input;
  std::string output;
};

// How a model file is opened.
enum class ModelForm {
  // The runtime's own optimised format (PrepareOptimisedModels), read from a
  // mapped view of the file in place, with no optimisation at load.
  kOptimised,
  // An .onnx model as it is, without optimising: a cold call on a small
  // picture is quickest so.
  kPlain,
  // An .onnx model with every optimisation the runtime has, those laid out
  // for this machine's processor included: it takes longer to open, and
  // runs both models two to three times faster (measured on whole pages).
  kFullyOptimised,
};

// A session for the model in the file, opened as `form` says. False and the
// runtime's reason in *error, the file's name first, when it cannot.
bool OpenModel(const OrtRuntime& runtime, const std::wstring& path, ModelForm form, OrtModel* model,
               std::wstring* error);

// Writes the optimised form of the .onnx model at modelPath to
// optimisedPath: the extended level of graph optimisation, in the runtime's
// own format.
bool SaveOptimisedModel(const OrtRuntime& runtime, const std::wstring& modelPath, const std::wstring& optimisedPath,
                        std::wstring* error);

// A model's output: the value that holds it, its shape and its floats.
struct ModelOutput {
  OrtOwned<OrtValue> value;
  std::vector<int64_t> shape;
  const float* data = nullptr;
};

// From any thread: every run of the runtime's models in flight ends as soon
// as it can (RunModel fails), and every later one fails at once, until
// AllowRuns. For a request whose caller has gone.
void EndRuns(const OrtRuntime& runtime);
void AllowRuns(const OrtRuntime& runtime);

// Runs the model on a 4-dimensional input of `count` floats (the product of
// the shape), which it reads in place.
bool RunModel(const OrtRuntime& runtime, const OrtModel& model, float* input, size_t count, const int64_t shape[4],
              ModelOutput* out, std::wstring* error);
