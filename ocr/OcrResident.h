#pragma once
// The resident engine: the recogniser started once in an engine mode keeps
// its engine loaded and answers the calls of the same build for the same
// user over a named pipe, so that a call after the first one pays neither
// the runtime's load nor the sessions' creation.
//
// Why it is safe to leave running:
// - Only the same user reaches it: the pipe is local (remote clients are
//   refused), its access list names the user alone, its name carries the
//   logon session, and the engine creates it as the first instance. Its
//   named objects (the one-engine mutex, the stop event) are the user's
//   alone too; an engine that finds either made by someone else before it
//   does not start, and the calls go on without it.
// - A call uses only an engine of its own build: the build's identity, in
//   the pipe's name, is a digest of the contents of the executable and its
//   engine files; the call checks that the process serving the pipe runs
//   the build's copied executable (the same file, by its id), as the same
//   user, and is alive, and holds that process's handle from then on. It
//   connects at the identification level only.
// - A request is one bounded message, the path of a picture; nothing else
//   is read. A malformed or oversized one gets an error and the engine goes
//   on. The engine reads the picture with the user's own rights.
// - It is bounded: kEngineInstances connections at once, each given
//   kRequestWaitMs to send its request; connections that say nothing only
//   hold an instance that long, and cost no memory check or reload.
// - A call never depends on it, and a page is never read twice at once:
//   the engine says when it starts on the picture (or that it is queued,
//   and how long the pictures ahead may take); a call whose engine gives no
//   reply, no start or no answer within those bounds, which fit the
//   pictures' sizes (OcrResidentRules.h), ends that engine and recognises
//   in its own process. An engine whose caller has gone drops its queued
//   request or stops working for it (the runtime's runs are ended). An
//   engine that dies or answers nonsense leaves the call to recognise
//   itself, with the same text.
// - Updates are never blocked: the engine runs from copies of the build
//   (OcrEngineCopy.h) and holds none of the originals open; it ends within
//   a second or two when they change, and the next call is served by the new
//   files.
// - It ends by itself: after the idle time, when its build's files change,
//   or when asked to stop; never with a request half answered.
#include <string>

#include "ocr/OcrPipeFrame.h"

// The call's side: the answer of the resident engine of the build of the
// executable at that path (the running tool's) for the picture, starting
// the engine when none runs. False when the engine could not answer (or
// there should be none); the caller then recognises in its own process.
// idleSeconds is handed to an engine this call starts.
bool AskResidentEngine(const std::wstring& executable, const std::wstring& picturePath, unsigned idleSeconds,
                       EngineAnswer* answer);

// The engine mode, in a copy of the build: serves until one of the ends of
// OcrResidentRules.h, watching the build's original executable (and engine
// files beside it) at that path; the process's exit code (0, or 1 when it
// could not serve at all).
int RunResidentEngine(unsigned idleSeconds, const std::wstring& originalExecutable);

// The pipe the resident engine of the build of the executable at this path
// answers on for this user (its files as they are now); empty when the
// build cannot be identified.
std::wstring ResidentEnginePipeName(const std::wstring& executable);

// Ends the resident engine of the build of the executable at that path, if
// one runs: asked to stop (it answers its requests first), then, when it
// has not ended in time, ended. 0 when no engine of the build runs any
// more; otherwise 1 and why in *error.
int StopResidentEngine(const std::wstring& executable, std::wstring* error);
