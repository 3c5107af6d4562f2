#pragma once
// One request of the recogniser: a picture file to its answer (the exit
// code, the text or the failure's message, the steps' times), with an
// engine that is loaded on first need and then kept. A call in its own
// process and the resident engine both answer through here, so both give
// the same answer for the same file.
#include <string>

#include "ocr/OcrEngine.h"
#include "ocr/OcrPipeFrame.h"

struct EngineHolder {
  std::wstring folder;  // where the engine's files are
  Engine engine;
  bool loaded = false;
};

// Loads the engine unless it is loaded; the load's times go to *times. The
// load's result (kOcrExitOk when it was loaded before).
EngineResult EnsureEngineLoaded(EngineHolder* holder, EngineTimes* times);

// Reads and decodes the file, and recognises it unless it is of one colour
// (no engine is loaded for such a picture).
EngineAnswer RecognizePictureFile(const std::wstring& path, EngineHolder* holder);
