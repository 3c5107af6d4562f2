// The binding to ONNX Runtime with the real DLL and the detection model
// beside the tool: a run, and the runs ended from another thread (EndRuns),
// which the resident engine uses for a caller that has gone. These calls go
// through entries of the runtime's table that nothing else reaches, so a
// wrong slot in OrtApi.h shows here as a crash or a wrong result.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ocr/OcrModels.h"
#include "ocr/OcrRuntime.h"
#include "platform/Text.h"
#include "tests/unit/ocr/ToolRun.h"

namespace {

// A run of the detection model on a grey square of `side` pixels: its
// success, and the runtime's message when it failed.
struct RunResult {
  bool ok = false;
  std::string error;
  double ms = 0;
};

RunResult RunDetection(const OrtRuntime& runtime, const OrtModel& model, int side) {
  std::vector<float> input(3 * static_cast<size_t>(side) * side, 0.5f);
  const int64_t shape[4] = {1, 3, side, side};
  ModelOutput out;
  std::wstring error;
  RunResult result;
  const auto started = std::chrono::steady_clock::now();
  result.ok = RunModel(runtime, model, input.data(), input.size(), shape, &out, &error);
  result.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  result.error = CodePageFromWide(error, CP_UTF8);
  if (result.ok) {
    EXPECT_EQ(out.shape, (std::vector<int64_t>{1, 1, side, side}));
  }
  return result;
}

class OrtRuntimeRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    const EngineFiles files = EngineFilesIn(ocrtest::ModuleDirectory() + L"\\..");
    std::wstring error;
    ASSERT_TRUE(StartRuntime(files.runtime, &runtime_, &error)) << CodePageFromWide(error, CP_UTF8);
    ASSERT_TRUE(OpenModel(runtime_, files.optimisedDetectionModel, ModelForm::kOptimised, &model_, &error))
        << CodePageFromWide(error, CP_UTF8);
  }
  // The session before the runtime that made it.
  void TearDown() override { model_ = OrtModel(); }

  OrtRuntime runtime_;
  OrtModel model_;
};

TEST_F(OrtRuntimeRuns, EndedRunsFailUntilAllowedAgain) {
  EXPECT_TRUE(RunDetection(runtime_, model_, 64).ok);
  EndRuns(runtime_);
  const RunResult ended = RunDetection(runtime_, model_, 64);
  EXPECT_FALSE(ended.ok);
  EXPECT_NE(ended.error.find("terminate"), std::string::npos) << ended.error;
  AllowRuns(runtime_);
  const RunResult again = RunDetection(runtime_, model_, 64);
  EXPECT_TRUE(again.ok) << again.error;
}

// A long run ended from another thread while it is in flight stops early,
// and the session serves the next run.
TEST_F(OrtRuntimeRuns, ARunInFlightEndsWhenAnotherThreadEndsRuns) {
  constexpr int kSide = 1024;
  const RunResult whole = RunDetection(runtime_, model_, kSide);
  ASSERT_TRUE(whole.ok) << whole.error;
  RunResult ended;
  std::thread run([&] { ended = RunDetection(runtime_, model_, kSide); });
  Sleep(static_cast<DWORD>(whole.ms / 10));
  EndRuns(runtime_);
  run.join();
  AllowRuns(runtime_);
  EXPECT_FALSE(ended.ok);
  EXPECT_NE(ended.error.find("terminate"), std::string::npos) << ended.error;
  EXPECT_LT(ended.ms, whole.ms) << "the run went on to its end";
  EXPECT_TRUE(RunDetection(runtime_, model_, 64).ok);
}

}  // namespace
