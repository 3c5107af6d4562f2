// One picture file to its answer.
#include "ocr/OcrRequest.h"

#include <windows.h>
#include <psapi.h>

#include "ocr/OcrCli.h"
#include "ocr/OcrPicture.h"

namespace {

std::uint64_t WorkingSet() {
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  return GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory) ? memory.WorkingSetSize : 0;
}

// The engine in place of the one held (the old one goes first: its
// sessions before the runtime that made them, and one runtime per process).
// A cancelled request ends the runs of the new one too.
void ReplaceEngine(EngineHolder* holder, std::unique_ptr<Engine> engine) {
  std::lock_guard<std::mutex> lock(holder->cancel);
  holder->engine = std::move(engine);
  if (holder->engine && holder->cancelled) EndRuns(holder->engine->runtime);
}

}  // namespace

EngineResult EnsureEngineLoaded(EngineHolder* holder, EngineTimes* times, bool fullyOptimised) {
  if (holder->engine && (holder->fullyOptimised || !fullyOptimised)) return EngineResult();
  ReplaceEngine(holder, nullptr);
  auto engine = std::make_unique<Engine>();
  EngineResult result = LoadEngine(holder->folder, engine.get(), times, fullyOptimised);
  if (result.exitCode == kOcrExitOk) {
    ReplaceEngine(holder, std::move(engine));
    holder->fullyOptimised = fullyOptimised;
  }
  // Loaded for a picture, which is in memory now too: what the engine
  // alone holds is not known.
  holder->workingSetAfterLoad = 0;
  return result;
}

EngineResult ReloadEngine(EngineHolder* holder) {
  ReplaceEngine(holder, nullptr);
  EngineTimes times;
  const EngineResult result = EnsureEngineLoaded(holder, &times, holder->fullyOptimised);
  if (result.exitCode == kOcrExitOk) holder->workingSetAfterLoad = WorkingSet();
  return result;
}

void BeginRequest(EngineHolder* holder) {
  std::lock_guard<std::mutex> lock(holder->cancel);
  holder->cancelled = false;
  if (holder->engine) AllowRuns(holder->engine->runtime);
}

void CancelRequest(EngineHolder* holder) {
  std::lock_guard<std::mutex> lock(holder->cancel);
  holder->cancelled = true;
  if (holder->engine) EndRuns(holder->engine->runtime);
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
