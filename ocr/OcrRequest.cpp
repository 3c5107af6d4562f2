// One picture file to its answer.
#include "ocr/OcrRequest.h"

#include "ocr/OcrCli.h"
#include "ocr/OcrPicture.h"

EngineResult EnsureEngineLoaded(EngineHolder* holder, EngineTimes* times, bool fullyOptimised) {
  if (holder->engine && (holder->fullyOptimised || !fullyOptimised)) return EngineResult();
  // One runtime per process: the old engine goes before the new one loads.
  holder->engine.reset();
  auto engine = std::make_unique<Engine>();
  EngineResult result = LoadEngine(holder->folder, engine.get(), times, fullyOptimised);
  if (result.exitCode == kOcrExitOk) {
    holder->engine = std::move(engine);
    holder->fullyOptimised = fullyOptimised;
  }
  return result;
}

EngineResult ReloadEngine(EngineHolder* holder) {
  // The whole engine goes first (its sessions before the runtime that made
  // them), then a new one is loaded.
  holder->engine.reset();
  EngineTimes times;
  return EnsureEngineLoaded(holder, &times, holder->fullyOptimised);
}

EngineAnswer RecognizePictureFile(const std::wstring& path, EngineHolder* holder) {
  EngineAnswer answer;
  const auto started = std::chrono::steady_clock::now();
  ColourImage picture;
  std::wstring error;
  answer.exitCode = ReadPictureFile(path, &picture, &error);
  if (answer.exitCode != kOcrExitOk) {
    answer.text = error;
    return answer;
  }
  answer.times.decode = MillisecondsSince(started);
  // A picture of one colour holds no text: nothing to load the engine for.
  if (IsPlainPicture(picture)) return answer;
  EngineTimes times;
  EngineResult result = EnsureEngineLoaded(holder, &times, WorthOptimisingFully(picture));
  if (result.exitCode == kOcrExitOk) result = RecognizeText(*holder->engine, picture, &times);
  answer.exitCode = result.exitCode;
  answer.text = result.exitCode == kOcrExitOk ? result.text : result.error;
  answer.times.runtimeLoad = times.runtimeLoad;
  answer.times.detectionSession = times.detectionSession;
  answer.times.recognitionSession = times.recognitionSession;
  answer.times.detection = times.detection;
  answer.times.recognition = times.recognition;
  return answer;
}
