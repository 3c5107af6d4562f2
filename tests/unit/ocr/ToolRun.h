#pragma once
// Running Windows.Media.Ocr.Cli from the tests as the capture command runs
// it, text drawn into pictures for it, and the end of the resident engines
// the tests started.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <set>
#include <string>
#include <thread>

#include "ocr/OcrResidentRules.h"
#include "platform/DibInfo.h"
#include "platform/Raii.h"
#include "testkit/BmpBuilder.h"

namespace ocrtest {

using bmptest::Colours;

struct ToolRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::string out;
  std::string err;
};

inline std::wstring ModuleDirectory() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, n);
  return dir.substr(0, dir.find_last_of(L'\\'));
}

// The tool is built into the build directory, one level above the tests.
inline std::wstring ToolPath() { return ModuleDirectory() + L"\\..\\Windows.Media.Ocr.Cli.exe"; }

inline std::string ReadAll(HANDLE pipe) {
  std::string data;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
  return data;
}

// The two ways a call recognises, as idle settings for RunTool: in its own
// process, and through the resident engine (started by the first such call,
// then warm).
const wchar_t* const kInProcess = L"0";
const wchar_t* const kResident = nullptr;

// The test's environment with SNAPTEXT_OCR_ENGINE_IDLE set to idle, or
// left out when idle is null: a block for CreateProcessW.
inline std::wstring EnvironmentWithIdle(const wchar_t* idle) {
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  const std::wstring name = kIdleEnvironmentName;
  for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1) {
    const std::wstring text = entry;
    if (CompareStringOrdinal(text.c_str(), static_cast<int>(std::min(text.size(), name.size() + 1)),
                             (name + L"=").c_str(), -1, TRUE) == CSTR_EQUAL)
      continue;
    block += text;
    block += L'\0';
  }
  FreeEnvironmentStringsW(strings);
  if (idle) block += name + L"=" + idle + L'\0';
  block += L'\0';
  return block;
}

// Every copy of the tool a test ran, so that the engines they started are
// ended when the test ends (StopEngines).
inline std::set<std::wstring>& ToolsRun() {
  static std::set<std::wstring> tools;
  return tools;
}

// Runs the tool with the given argument text (already quoted), hidden and
// with a console of its own, as the interpreter of the capture command has.
// idle is the engine's idle setting in the tool's environment (null: none,
// the tool's default).
inline ToolRun RunTool(const std::wstring& arguments, const std::wstring& tool = ToolPath(),
                       const wchar_t* idle = nullptr) {
  ToolRun run;
  ToolsRun().insert(tool);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0)) return run;
  raii::Handle outReadOwner(outRead), outWriteOwner(outWrite), errReadOwner(errRead), errWriteOwner(errWrite);
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  std::wstring commandLine = L"\"" + tool + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  PROCESS_INFORMATION process{};
  std::wstring environment = EnvironmentWithIdle(idle);
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                      &environment[0], nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start the tool, error " << GetLastError();
    return run;
  }
  raii::Handle processOwner(process.hProcess), threadOwner(process.hThread);
  outWriteOwner.Reset();
  errWriteOwner.Reset();
  std::string err;
  std::thread errReader([&] { err = ReadAll(errRead); });
  run.out = ReadAll(outRead);
  errReader.join();
  run.err = err;
  if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 99);
    ADD_FAILURE() << "the tool did not end";
  }
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  return run;
}

// Text drawn black on white (or the given colours) into a 32-bit memory
// bitmap, `left` pixels from its left edge and centred upright, read back as
// colours, top row first.
inline Colours RenderText(const wchar_t* face, int pixelHeight, const std::wstring& text, int width, int height,
                          COLORREF ink = RGB(0, 0, 0), COLORREF paper = RGB(255, 255, 255), int left = 12) {
  Colours colours;
  BITMAPINFO info = TopDown32BitInfo(width, height);
  void* bits = nullptr;
  raii::MemDc dc(CreateCompatibleDC(nullptr));
  raii::Bitmap bitmap(CreateDIBSection(dc.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  raii::Font font(CreateFontW(-pixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face));
  if (!dc || !bitmap || !font || !bits) {
    ADD_FAILURE() << "cannot make the drawing objects";
    return colours;
  }
  {
    raii::SelectGuard selectBitmap(dc.Get(), bitmap.Get());
    raii::SelectGuard selectFont(dc.Get(), font.Get());
    raii::Brush brush(CreateSolidBrush(paper));
    RECT all{0, 0, width, height};
    FillRect(dc.Get(), &all, brush.Get());
    SetTextColor(dc.Get(), ink);
    SetBkMode(dc.Get(), TRANSPARENT);
    TextOutW(dc.Get(), left, (height - pixelHeight) / 2, text.c_str(), static_cast<int>(text.size()));
    GdiFlush();
  }
  colours.width = width;
  colours.height = height;
  colours.rgb.resize(static_cast<size_t>(width) * height);
  const std::uint32_t* pixels = static_cast<const std::uint32_t*>(bits);
  for (size_t i = 0; i < colours.rgb.size(); ++i) colours.rgb[i] = pixels[i] & 0xFFFFFF;
  return colours;
}


// Ends the resident engine of every copy of the tool run so far, and waits
// for each to be gone: an engine left running would hold the copy's files
// and, under Wine, the output of whoever started the tests.
inline void StopEngines() {
  const std::set<std::wstring> tools = ToolsRun();
  for (const std::wstring& tool : tools) {
    const ToolRun stop = RunTool(L"--stop-engine", tool);
    EXPECT_EQ(stop.exitCode, 0u) << "the engine of a copy of the tool did not stop";
  }
  ToolsRun().clear();
}

}  // namespace ocrtest
