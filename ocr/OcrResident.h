#pragma once
// The resident engine: the recogniser started once in an engine mode keeps
// its engine loaded and answers the calls of the same build for the same
// user over a named pipe, so that a call after the first one pays neither
// the runtime's load nor the sessions' creation.
//
// Why it is safe to leave running:
// - Only the same user reaches it: the pipe is local (remote clients are
//   refused), its access list names the user alone, its name carries the
//   logon session, and the engine creates it as the first instance (a name
//   someone else holds first is never served by a stranger: the engine does
//   not start, and the caller's check below fails).
// - A call uses only an engine that is our executable: it asks the system
//   which process serves the pipe and compares that process's image with
//   its own, and it connects at the identification level only.
// - A request is one bounded message, the path of a picture; nothing else
//   is read. A malformed or oversized one gets an error and the engine goes
//   on. The engine reads the picture with the user's own rights.
// - A call never depends on it: an engine that is missing, dies, hangs
//   (no answer within kEngineAnswerTimeoutMs) or answers nonsense leaves
//   the call to recognise in its own process, with the same text.
// - It ends by itself: after the idle time, when its executable or engine
//   files change, or when asked to stop; never with a request half answered.
#include <string>

#include "ocr/OcrPipeFrame.h"

// The call's side: the answer of the resident engine of this build for the
// picture, starting the engine when none runs. False when the engine could
// not answer (or there should be none); the caller then recognises in its
// own process. idleSeconds is handed to an engine this call starts.
bool AskResidentEngine(const std::wstring& picturePath, unsigned idleSeconds, EngineAnswer* answer);

// The engine mode: serves until one of the ends of OcrResidentRules.h; the
// process's exit code (0, or 1 when it could not serve at all).
int RunResidentEngine(unsigned idleSeconds);

// The pipe the resident engine of the executable at this path answers on
// for this user (its files as they are now); empty when the logon session
// cannot be read.
std::wstring ResidentEnginePipeName(const std::wstring& executable);

// Asks the resident engine of this build, if one runs, to stop, and waits
// until it has ended (its requests answered). 0 when none runs any more.
int StopResidentEngine();
