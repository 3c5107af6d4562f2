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
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "ocr/OcrCli.h"
#include "ocr/OcrDetect.h"
#include "ocr/OcrLayout.h"
#include "ocr/OcrModels.h"
#include "ocr/OcrRecognize.h"
#include "ocr/OcrText.h"

namespace {

EngineResult Failure(int code, const std::wstring& message) {
  EngineResult result;
  result.exitCode = code;
  result.error = message;
  return result;
}

// The model fully optimised from its .onnx when asked; otherwise from its
// optimised form when that is current and opens, from the .onnx otherwise:
// a damaged optimised form is passed over like a missing one, and named in
// the error only when the .onnx fails too.
bool OpenEngineModel(const OrtRuntime& runtime, const std::wstring& model, const std::wstring& optimised,
                     bool fullyOptimised, OrtModel* out, std::wstring* error) {
  if (fullyOptimised) return OpenModel(runtime, model, ModelForm::kFullyOptimised, out, error);
  std::wstring skipped;
  if (UsesOptimisedForm(model, optimised)) {
    if (OpenModel(runtime, optimised, ModelForm::kOptimised, out, error)) return true;
    skipped = *error;
    // The session (if any) before the bytes it reads.
    out->session.Reset();
    out->bytes.Reset();
  }
  if (OpenModel(runtime, model, ModelForm::kPlain, out, error)) return true;
  if (!skipped.empty()) *error += L" (skipped " + skipped + L")";
  return false;
}

}  // namespace

namespace {

// Calls work(i, &error) for every i in [0, count), on up to `lanes` threads
// at once (this one among them), in no set order; once a call fails no
// further one starts. False, and the first failure's error, when any failed.
bool ForEachInFlight(size_t count, int lanes, const std::function<bool(size_t, std::wstring*)>& work,
                     std::wstring* error) {
  std::atomic<size_t> next(0);
  std::atomic<bool> failed(false);
  std::mutex lock;
  auto lane = [&] {
    for (size_t i = next++; i < count && !failed; i = next++) {
      std::wstring why;
      if (work(i, &why)) continue;
      std::lock_guard<std::mutex> guard(lock);
      if (!failed.exchange(true)) *error = why;
    }
  };
  std::vector<std::thread> others;
  for (int k = 1; k < lanes && static_cast<size_t>(k) < count; ++k) others.emplace_back(lane);
  lane();
  for (std::thread& t : others) t.join();
  return !failed;
}

}  // namespace

bool DetectBoxes(const Engine& engine, const ColourImage& picture, std::vector<TextBox>* boxes, std::wstring* error) {
  const Bgr background = DominantColourOf(picture);
  const int textHeight = EstimateTextHeight(picture, background);
  const DetectionPlan plan = PlanDetection(picture.width, picture.height, textHeight);
  const InkGrid ink = plan.tiles.size() > 1 ? InkGridOf(picture, background) : InkGrid();
  std::vector<size_t> inked;
  for (size_t i = 0; i < plan.tiles.size(); ++i) {
    const PictureRect r = TilePictureRect(plan, plan.tiles[i], picture.width, picture.height);
    if (plan.tiles.size() == 1 || HasInk(ink, r.left, r.top, r.right, r.bottom)) inked.push_back(i);
  }
  // Each tile's cores in a slot of its own, joined in the tiles' order.
  std::vector<std::vector<TextCore>> found(inked.size());
  auto detectTile = [&](size_t k, std::wstring* why) {
    const size_t i = inked[k];
    const DetectionTile& tile = plan.tiles[i];
    std::vector<float> input(3 * static_cast<size_t>(tile.width) * tile.height);
    FillDetectionInput(picture, plan, tile, background, input.data());
    const int64_t shape[4] = {1, 3, tile.height, tile.width};
    ModelOutput out;
    if (!RunModel(engine.runtime, engine.detector, input.data(), input.size(), shape, &out, why)) return false;
    if (out.shape.size() != 4 || out.shape[2] != tile.height || out.shape[3] != tile.width) {
      *why = L"the detection model gave a map of an unexpected shape";
      return false;
    }
    found[k] = CoresOfTile(out.data, tile, static_cast<int>(i), plan);
    return true;
  };
  if (!ForEachInFlight(inked.size(), kRunsInFlight, detectTile, error)) return false;
  std::vector<TextCore> cores;
  for (const std::vector<TextCore>& tileCores : found) cores.insert(cores.end(), tileCores.begin(), tileCores.end());
  *boxes = SeparateLineBoxes(
      FitThinBoxes(BoxesFromCores(MergeTileCores(cores), plan, picture.width, picture.height), picture, textHeight),
      picture);
  const std::vector<TextBox> marks = MissedMarks(picture, background, *boxes, textHeight);
  boxes->insert(boxes->end(), marks.begin(), marks.end());
  *boxes = JoinUnmarkedInk(TakeInLowMarks(*boxes, picture), picture);
  return true;
}

namespace {

// The characters of one read piece, placed in its crop's columns: each step
// of the output covers batchWidth / steps input columns, and the piece was
// scaled to scaledWidth of them. A character counts where its piece's own
// part holds its centre, or, on a side whose columns beyond were painted
// over, wherever it is: the piece read no ink there but its own. A kept
// character's place is held to the piece's own part, so that the pieces'
// characters stay in the pieces' order.
void PlacePieceChars(const DecodedText& decoded, const CropPiece& piece, int height, int batchWidth,
                     std::vector<PlacedChar>* placed) {
  const int pieceWidth = piece.to - piece.from;
  const int scaledWidth = std::min(RecognitionWidth(pieceWidth, height), batchWidth);
  const double columnsPerStep = static_cast<double>(batchWidth) / std::max(decoded.steps, 1);
  const double cropPerColumn = static_cast<double>(pieceWidth) / scaledWidth;
  const double last = std::nextafter(static_cast<double>(piece.ownTo), static_cast<double>(piece.ownFrom));
  for (const DecodedChar& c : decoded.chars) {
    const double step = (c.firstStep + c.lastStep + 1) / 2.0;
    const double centre = piece.from + step * columnsPerStep * cropPerColumn;
    if ((centre >= piece.ownFrom || piece.paintedBefore) && (centre < piece.ownTo || piece.paintedAfter))
      placed->push_back({c.text, std::clamp(centre, static_cast<double>(piece.ownFrom), last)});
  }
}

// A box as recognition reads it: its background (the colour most of its
// pixels have, as SeparateLineBoxes judges it), and its ink with what lies
// outside its keep painted over.
struct BoxInk {
  Bgr background;
  InkProfile ink;
};

BoxInk InkOfBox(const ColourImage& picture, const TextBox& box) {
  ColourImage crop = CropImage(picture, box.left, box.top, box.right, box.bottom);
  BoxInk result;
  result.background = DominantColourOf(crop);
  for (int y = 0; y < crop.height; ++y) {
    for (int x = 0; x < crop.width; ++x) {
      const int px = box.left + x, py = box.top + y;
      if (px >= box.keep.left && px < box.keep.right && py >= box.keep.top && py < box.keep.bottom) continue;
      std::copy_n(result.background.v, 3, crop.bgr.data() + (static_cast<size_t>(y) * crop.width + x) * 3);
    }
  }
  result.ink = InkProfileOf(crop, result.background);
  return result;
}

// One piece of one box to read, and what it reads of the picture.
struct ReadItem {
  size_t box = 0;
  CropPiece piece;
  ReadRegion region;
};

ReadRegion RegionOfPiece(const TextBox& box, const CropPiece& piece, Bgr background) {
  ReadRegion region;
  region.area = {box.left + piece.from, box.top, box.left + piece.to, box.bottom};
  region.keep = box.keep;
  if (piece.paintedBefore) region.keep.left = std::max(region.keep.left, box.left + piece.ownFrom);
  if (piece.paintedAfter) region.keep.right = std::min(region.keep.right, box.left + piece.ownTo);
  region.background = background;
  return region;
}

}  // namespace

bool ReadBoxes(const Engine& engine, const ColourImage& picture, const std::vector<TextBox>& boxes,
               std::vector<std::wstring>* texts, std::wstring* error) {
  // Each box's ink, once: where a long box is cut, and where its words part.
  std::vector<InkProfile> inks;
  std::vector<ReadItem> items;
  std::vector<int> widths, heights;
  for (size_t b = 0; b < boxes.size(); ++b) {
    const TextBox& box = boxes[b];
    const int width = box.right - box.left, height = box.bottom - box.top;
    BoxInk boxInk = InkOfBox(picture, box);
    for (const CropPiece& cut : SplitLongCrop(width, height, boxInk.ink)) {
      const CropPiece piece = WithReadMargin(cut, width, height, picture.width - box.right);
      items.push_back({b, piece, RegionOfPiece(box, piece, boxInk.background)});
      widths.push_back(piece.to - piece.from);
      heights.push_back(height);
    }
    inks.push_back(std::move(boxInk.ink));
  }
  // Each batch's decoded crops in slots of their own, placed in the items'
  // order once every batch is read.
  const std::vector<std::vector<size_t>> batches = PlanRecognitionBatches(widths, heights);
  std::vector<DecodedText> decoded(items.size());
  std::vector<int> batchWidths(items.size(), 0);
  auto readBatch = [&](size_t b, std::wstring* why) {
    const std::vector<size_t>& members = batches[b];
    std::vector<ReadRegion> batch;
    for (size_t index : members) batch.push_back(items[index].region);
    const int width = BatchWidth(batch);
    std::vector<float> input = RecognitionInput(picture, batch, width);
    const int64_t shape[4] = {static_cast<int64_t>(batch.size()), 3, kRecognitionHeight, width};
    ModelOutput out;
    if (!RunModel(engine.runtime, engine.recognizer, input.data(), input.size(), shape, &out, why)) return false;
    if (out.shape.size() != 3 || out.shape[0] != static_cast<int64_t>(batch.size()) || out.shape[1] <= 0 ||
        out.shape[2] <= static_cast<int64_t>(engine.keys.size())) {
      *why = L"the recognition model gave scores of an unexpected shape";
      return false;
    }
    const int steps = static_cast<int>(out.shape[1]);
    const int classes = static_cast<int>(out.shape[2]);
    for (size_t i = 0; i < batch.size(); ++i) {
      decoded[members[i]] =
          CtcGreedyDecode(out.data + i * static_cast<size_t>(steps) * classes, steps, classes, engine.keys);
      batchWidths[members[i]] = width;
    }
    return true;
  };
  if (!ForEachInFlight(batches.size(), kRunsInFlight, readBatch, error)) return false;
  std::vector<std::vector<PlacedChar>> placed(boxes.size());
  for (size_t i = 0; i < items.size(); ++i)
    PlacePieceChars(decoded[i], items[i].piece, heights[i], batchWidths[i], &placed[items[i].box]);
  // Each box's least confident piece.
  std::vector<float> confidence(boxes.size(), 1.0f);
  for (size_t i = 0; i < items.size(); ++i)
    confidence[items[i].box] = std::min(confidence[items[i].box], decoded[i].confidence);
  texts->assign(boxes.size(), std::wstring());
  for (size_t b = 0; b < boxes.size(); ++b) {
    if (placed[b].empty() || (boxes[b].candidate && confidence[b] < kMarkConfidence)) continue;
    std::stable_sort(placed[b].begin(), placed[b].end(),
                     [](const PlacedChar& x, const PlacedChar& y) { return x.centre < y.centre; });
    std::vector<PlacedChar> chars = CountUnderscores(ReadUnreadUnderscores(placed[b], inks[b]), inks[b]);
    chars = CountTwinSigns(chars, inks[b]);
    chars = StraightenMonospacedQuotes(chars);
    chars = SettleCaseByHeight(chars, inks[b]);
    chars = NarrowFullWidthSigns(chars, inks[b]);
    chars = ReadUnkeyedSigns(chars, inks[b]);
    (*texts)[b] = JoinWithWordSpaces(chars, inks[b]);
  }
  return true;
}

bool WorthOptimisingFully(const ColourImage& picture) {
  return static_cast<long long>(picture.width) * picture.height >= kFullyOptimisedPixels;
}

EngineResult LoadEngine(const std::wstring& folder, Engine* engine, EngineTimes* times, bool fullyOptimised) {
  const EngineFiles files = EngineFilesIn(folder);
  const std::wstring missing = MissingEngineFile(files);
  if (!missing.empty()) return Failure(kOcrExitEngineMissing, L"missing " + missing);
  if (!ReadKeyFile(files.keys, &engine->keys)) return Failure(kOcrExitEngineMissing, L"cannot read " + files.keys);

  auto begun = std::chrono::steady_clock::now();
  std::wstring error;
  if (!StartRuntime(files.runtime, &engine->runtime, &error)) return Failure(kOcrExitEngineFailed, error);
  times->runtimeLoad = MillisecondsSince(begun);

  begun = std::chrono::steady_clock::now();
  if (!OpenEngineModel(engine->runtime, files.detectionModel, files.optimisedDetectionModel, fullyOptimised,
                       &engine->detector, &error))
    return Failure(kOcrExitEngineFailed, L"ONNX Runtime: " + error);
  times->detectionSession = MillisecondsSince(begun);
  begun = std::chrono::steady_clock::now();
  if (!OpenEngineModel(engine->runtime, files.recognitionModel, files.optimisedRecognitionModel, fullyOptimised,
                       &engine->recognizer, &error))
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
  if (!DetectBoxes(engine, picture, &boxes, &error)) return Failure(kOcrExitEngineFailed, L"ONNX Runtime: " + error);
  times->detection = MillisecondsSince(begun);

  begun = std::chrono::steady_clock::now();
  std::vector<std::wstring> texts;
  if (!ReadBoxes(engine, picture, boxes, &texts, &error))
    return Failure(kOcrExitEngineFailed, L"ONNX Runtime: " + error);
  EngineResult result;
  result.text = JoinLines(boxes, texts);
  times->recognition = MillisecondsSince(begun);
  return result;
}
