#pragma once
// The recognition engine: ONNX Runtime and the two models, loaded once from
// the recogniser's folder, and the one function that takes a decoded picture
// to its text. Every entry (the command line, the benchmark) loads an engine
// and calls RecognizeText.
#include <chrono>
#include <string>
#include <vector>

#include "ocr/OcrDetect.h"
#include "ocr/OcrImage.h"
#include "ocr/OcrRuntime.h"

// Milliseconds spent in each step.
struct EngineTimes {
  double runtimeLoad = 0;         // the DLL and its environment
  double detectionSession = 0;
  double recognitionSession = 0;
  double detection = 0;           // input, run and boxes
  double recognition = 0;         // crops, runs, decoding, reading order
};

struct EngineResult {
  int exitCode = 0;    // an OcrExitCode
  std::wstring error;  // for standard error when exitCode is not kOcrExitOk
  std::wstring text;   // lines joined by "\r\n"
};

// A loaded engine. The runtime is declared first, so it goes last, after
// the sessions made through it.
struct Engine {
  OrtRuntime runtime;
  OrtModel detector;
  OrtModel recognizer;
  std::vector<std::wstring> keys;
};

// Pictures of at least this many pixels are worth fully optimised models
// (ModelForm::kFullyOptimised): opening them costs about 0.2 s more, and on
// a page of text they save seconds; a capture of a line or a dialog is read
// quicker with the prepared forms.
constexpr long long kFullyOptimisedPixels = 500000;
bool WorthOptimisingFully(const ColourImage& picture);

// Loads the runtime, both models and the key file from the folder into
// *engine, the models fully optimised when fullyOptimised is true; the load
// steps' times go to *times. A result with kOcrExitOk, or
// kOcrExitEngineMissing (a file is not there) or kOcrExitEngineFailed (the
// runtime failed) and the reason.
EngineResult LoadEngine(const std::wstring& folder, Engine* engine, EngineTimes* times,
                        bool fullyOptimised = false);

// True when every pixel has the colour of the first: such a picture holds no
// text, and no model needs to run (nor be loaded) for it.
bool IsPlainPicture(const ColourImage& picture);

// Detection, recognition and reading order for one picture with a loaded
// engine; the steps' times go to *times. A plain picture gives an empty text.
EngineResult RecognizeText(const Engine& engine, const ColourImage& picture, EngineTimes* times);

// The two steps of RecognizeText: the picture's text boxes, each line one
// box and each character in one box's keep; and the text of each box.
bool DetectBoxes(const Engine& engine, const ColourImage& picture, std::vector<TextBox>* boxes, std::wstring* error);
bool ReadBoxes(const Engine& engine, const ColourImage& picture, const std::vector<TextBox>& boxes,
               std::vector<std::wstring>* texts, std::wstring* error);

inline double MillisecondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}
