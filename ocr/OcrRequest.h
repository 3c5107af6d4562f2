#pragma once
// One request of the recogniser: a picture file to its answer (the exit
// code, the text or the failure's message, the steps' times), with an
// engine that is loaded on first need and then kept. A call in its own
// process and the resident engine both answer through here, so both give
// the same answer for the same file.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "ocr/OcrEngine.h"
#include "ocr/OcrPipeFrame.h"

struct EngineHolder {
  std::wstring folder;             // where the engine's files are
  std::unique_ptr<Engine> engine;  // null until loaded; replaced under `cancel`
  bool fullyOptimised = false;     // the engine's models are (see LoadEngine)
  // The process's working set right after the engine's last reload; 0
  // when it was loaded for a picture (the picture's memory in it too).
  std::uint64_t workingSetAfterLoad = 0;
  // Whether the request in hand was cancelled (CancelRequest), and the lock
  // that keeps the engine from being replaced while another thread ends
  // its runs.
  std::mutex cancel;
  bool cancelled = false;
};

// Before a request: its runs may go (a cancel of the one before is undone).
void BeginRequest(EngineHolder* holder);
// From any thread, while a request is in hand: the engine's runs end as
// soon as they can and every later run of the request fails at once,
// those of an engine it loads anew included, until BeginRequest. The
// request then fails (kOcrExitEngineFailed); the engine serves the next.
void CancelRequest(EngineHolder* holder);

// Loads the engine unless it is loaded, with fully optimised models when
// fullyOptimised asks for them (an engine loaded without is loaded again
// with them; one loaded with them keeps them); the load's times go to
// *times. The load's result (kOcrExitOk when it was loaded before).
EngineResult EnsureEngineLoaded(EngineHolder* holder, EngineTimes* times, bool fullyOptimised = false);

// Unloads the engine and loads it again: all the memory the runtime keeps
// from earlier pictures (its arenas hold what the largest run took) goes
// back to the system, and the engine is ready as before, its models in the
// same form; the working set after it is kept. The load's result.
EngineResult ReloadEngine(EngineHolder* holder);

// Reads and decodes the file, and recognises it unless it is of one colour
// (no engine is loaded for such a picture); a large picture has the engine
// fully optimised first (WorthOptimisingFully).
EngineAnswer RecognizePictureFile(const std::wstring& path, EngineHolder* holder);
