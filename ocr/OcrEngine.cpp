// The recognition engine: loading, and a picture through detection,
// recognition and reading order.
//
// Creating the two sessions is most of a cold call. Each model is loaded in
// the runtime's own format, optimised once when the tool is built
// (PrepareOptimisedModels), straight from a mapped view of the file. Both
// sessions share one global thread pool. They are created one after the
// other: measured under Wine, creating them on two threads at once, or the
// recognition session while detection runs, is slower than in turn (both
// threads fight over the same page faults and the same two cores).
#include "ocr/OcrEngine.h"

#include <algorithm>
#include <cstdint>

#include "ocr/OcrCli.h"
#include "ocr/OcrDetect.h"
#include "ocr/OcrLayout.h"
#include "ocr/OcrModels.h"
#include "ocr/OcrRecognize.h"
#include "ocr/OcrText.h"

namespace {

// Crops recognised in one run of the model. Crops are sorted by shape first,
// so a batch pads little; measured on tables of 6-9 cells, batches of 6 cost
// what single runs do, and they save the per-run overhead on many lines.
constexpr size_t kRecognitionBatch = 6;

EngineResult Failure(int code, const std::wstring& message) {
  EngineResult result;
  result.exitCode = code;
  result.error = message;
  return result;
}

// The model from its optimised form when that is current and opens, from
// the .onnx otherwise: a damaged optimised form is passed over like a
// missing one, and named in the error only when the .onnx fails too.
bool OpenEngineModel(const OrtRuntime& runtime, const std::wstring& model, const std::wstring& optimised,
                     OrtModel* out, std::wstring* error) {
  std::wstring skipped;
  if (UsesOptimisedForm(model, optimised)) {
    if (OpenModel(runtime, optimised, true, out, error)) return true;
    skipped = *error;
    // The session (if any) before the bytes it reads.
    out->session.Reset();
    out->bytes.Reset();
  }
  if (OpenModel(runtime, model, false, out, error)) return true;
  if (!skipped.empty()) *error += L" (skipped " + skipped + L")";
  return false;
}

bool Detect(const Engine& engine, const ColourImage& picture, std::vector<TextBox>* boxes, std::wstring* error) {
  const DetectionSize size = ChooseDetectionSize(picture.width, picture.height, EstimateTextHeight(picture));
  std::vector<float> input = DetectionInput(picture, size);
  const int64_t shape[4] = {1, 3, size.height, size.width};
  ModelOutput out;
  if (!RunModel(engine.runtime, engine.detector, input.data(), input.size(), shape, &out, error)) return false;
  if (out.shape.size() != 4 || out.shape[2] != size.height || out.shape[3] != size.width) {
    *error = L"the detection model gave a map of an unexpected shape";
    return false;
  }
  *boxes = BoxesFromProbabilityMap(out.data, size, picture.width, picture.height);
  return true;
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

bool Recognize(const Engine& engine, const ColourImage& picture, const std::vector<TextBox>& boxes,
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
    ModelOutput out;
    if (!RunModel(engine.runtime, engine.recognizer, input.data(), input.size(), shape, &out, error)) return false;
    if (out.shape.size() != 3 || out.shape[0] != static_cast<int64_t>(count) || out.shape[1] <= 0 ||
        out.shape[2] <= static_cast<int64_t>(engine.keys.size())) {
      *error = L"the recognition model gave scores of an unexpected shape";
      return false;
    }
    const int steps = static_cast<int>(out.shape[1]);
    const int classes = static_cast<int>(out.shape[2]);
    for (size_t i = 0; i < count; ++i) {
      const DecodedText decoded =
          CtcGreedyDecode(out.data + i * static_cast<size_t>(steps) * classes, steps, classes, engine.keys);
      (*texts)[order[start + i]] = CropText(decoded, batch[i], width);
    }
  }
  return true;
}

}  // namespace

EngineResult LoadEngine(const std::wstring& folder, Engine* engine, EngineTimes* times) {
  const EngineFiles files = EngineFilesIn(folder);
  const std::wstring missing = MissingEngineFile(files);
  if (!missing.empty()) return Failure(kOcrExitEngineMissing, L"missing " + missing);
  if (!ReadKeyFile(files.keys, &engine->keys)) return Failure(kOcrExitEngineMissing, L"cannot read " + files.keys);

  auto begun = std::chrono::steady_clock::now();
  std::wstring error;
  if (!StartRuntime(files.runtime, &engine->runtime, &error)) return Failure(kOcrExitEngineFailed, error);
  times->runtimeLoad = MillisecondsSince(begun);

  begun = std::chrono::steady_clock::now();
  if (!OpenEngineModel(engine->runtime, files.detectionModel, files.optimisedDetectionModel, &engine->detector,
                       &error))
    return Failure(kOcrExitEngineFailed, L"ONNX Runtime: " + error);
  times->detectionSession = MillisecondsSince(begun);
  begun = std::chrono::steady_clock::now();
  if (!OpenEngineModel(engine->runtime, files.recognitionModel, files.optimisedRecognitionModel, &engine->recognizer,
                       &error))
    return Failure(kOcrExitEngineFailed, L"ONNX Runtime: " + error);
  times->recognitionSession = MillisecondsSince(begun);
  return EngineResult();
}

bool IsPlainPicture(const ColourImage& picture) {
  for (size_t i = 3; i < picture.bgr.size(); i += 3) {
    if (!std::equal(picture.bgr.begin() + i, picture.bgr.begin() + i + 3, picture.bgr.begin())) return false;
  }
  return true;
}

EngineResult RecognizeText(const Engine& engine, const ColourImage& picture, EngineTimes* times) {
  if (IsPlainPicture(picture)) return EngineResult();
  auto begun = std::chrono::steady_clock::now();
  std::vector<TextBox> boxes;
  std::wstring error;
  if (!Detect(engine, picture, &boxes, &error)) return Failure(kOcrExitEngineFailed, L"ONNX Runtime: " + error);
  times->detection = MillisecondsSince(begun);

  begun = std::chrono::steady_clock::now();
  std::vector<std::wstring> texts;
  if (!Recognize(engine, picture, boxes, &texts, &error))
    return Failure(kOcrExitEngineFailed, L"ONNX Runtime: " + error);
  EngineResult result;
  result.text = JoinLines(boxes, texts);
  times->recognition = MillisecondsSince(begun);
  return result;
}
