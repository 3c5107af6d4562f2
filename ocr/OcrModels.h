#pragma once
// The engine's files beside the recogniser: which they are, which form of
// each model a call loads, the character table, and the optimised forms of
// the models that the build prepares once.
#include <string>
#include <vector>

// The files the engine needs beside the recogniser. The two models are the
// pinned files as the build rewrote them (ocr/models/rewrite_models.py),
// under the pinned files' names.
struct EngineFiles {
  std::wstring runtime;           // onnxruntime.dll
  std::wstring detectionModel;    // ch_PP-OCRv4_det_infer.onnx
  std::wstring recognitionModel;  // ch_PP-OCRv4_rec_infer.onnx
  std::wstring keys;              // ppocr_keys_v1.txt
  // The models in the runtime's own format, optimised (PrepareOptimisedModels):
  // ch_PP-OCRv4_det_infer.ort and ch_PP-OCRv4_rec_infer.ort. Used when they
  // are there and not older than the models, which are used otherwise.
  std::wstring optimisedDetectionModel;
  std::wstring optimisedRecognitionModel;
};
EngineFiles EngineFilesIn(const std::wstring& folder);

// Every one of the engine's files, each once, in the order of EngineFiles:
// what a copy of the engine holds and what identifies a build (the
// resident engine's copies and identity are made from this list).
std::vector<std::wstring> EngineFileList(const EngineFiles& files);

// The first of the files a recognition cannot do without (the runtime, the
// two models, the key file) that is not there; empty when all are.
std::wstring MissingEngineFile(const EngineFiles& files);

// True when the optimised form exists and is not older than the model it
// was made from (a model replaced by hand is not shadowed).
bool UsesOptimisedForm(const std::wstring& model, const std::wstring& optimised);

// The character table of the key file (see ParseKeys); false when the file
// cannot be read.
bool ReadKeyFile(const std::wstring& path, std::vector<std::wstring>* keys);

// Writes the optimised forms of the two models into the folder, from the
// models there. Done once when the tool is built: loading them skips the
// optimisation a session would otherwise do (or go without) at every call.
// An OcrExitCode; the reason in *error when it is not kOcrExitOk.
int PrepareOptimisedModels(const std::wstring& folder, std::wstring* error);
