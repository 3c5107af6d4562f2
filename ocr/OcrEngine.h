#pragma once
// The recognition engine: ONNX Runtime and the two models, loaded from the
// recogniser's own folder, run on one picture.
#include <string>

#include "tools/recognizer/OcrImage.h"

// The files the engine needs beside the recogniser.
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

// Milliseconds spent in each step of one recognition.
struct EngineTimes {
  double runtimeLoad = 0;         // the DLL and its environment
  double detectionSession = 0;
  double recognitionSession = 0;
  double detection = 0;           // input, run and boxes
  double recognition = 0;         // after both sessions exist: crops, runs, decoding
};

struct EngineResult {
  int exitCode = 0;    // an OcrExitCode
  std::wstring error;  // for standard error when exitCode is not kOcrExitOk
  std::wstring text;   // lines joined by "\r\n"
};

// True when every pixel has the colour of the first: such a picture holds no
// text, and the engine is not even loaded for it.
bool IsPlainPicture(const ColourImage& picture);

// Detection, recognition and reading order for one picture, with the engine
// files found in the folder. Everything the runtime made is released before
// it returns, its thread pool included.
EngineResult RecognizePicture(const ColourImage& picture, const std::wstring& folder, EngineTimes* times);

// Writes the optimised forms of the two models into the folder, from the
// models there. Done once when the tool is built: loading them skips the
// optimisation a session would otherwise do (or go without) at every call.
// An OcrExitCode; the reason in *error when it is not kOcrExitOk.
int PrepareOptimisedModels(const std::wstring& folder, std::wstring* error);
