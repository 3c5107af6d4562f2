// The models the tool ships are rewritten at build time from the pinned
// files (ocr/models/rewrite_models.py: hard-swish fused, affines folded into
// convolutions). Here the pinned model and the rewritten one run on the same
// real inputs (a picture of rendered text as the detection model's input, a
// batch of rendered lines as the recognition model's) in every form the
// engine loads a model in: the .onnx as it is, the prepared .ort (the
// build's, and one made here from the pinned model), and fully optimised.
// Their outputs are compared value by value, and the recognised text must
// be the same.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ocr/OcrDetect.h"
#include "ocr/OcrImage.h"
#include "ocr/OcrModels.h"
#include "ocr/OcrRecognize.h"
#include "ocr/OcrRuntime.h"
#include "platform/Text.h"
#include "tests/unit/ocr/ToolRun.h"

namespace {

using ocrtest::ModuleDirectory;
using ocrtest::RenderText;

// The most a probability of the rewritten model may differ from the pinned
// model's in the same form. Measured on these inputs: the rewrite's float
// rounding, at most 2.8e-5 (detection) and 1.2e-5 (recognition); the
// runtime's own optimised forms of the pinned model against its plain one,
// up to 5.7e-5 and 1.3e-5. Wrong rewrites are far beyond it: an affine's
// bias folded into a convolution that pads gave 1.0 (and no text read),
// HardSigmoid's alpha 0.1667 instead of 1/6 gave 0.032 and 0.0066.
constexpr float kMaxDifference = 1e-4f;

std::string Utf8(const std::wstring& text) { return CodePageFromWide(text, CP_UTF8); }

ColourImage ColourImageOf(const bmptest::Colours& colours) {
  ColourImage image;
  image.width = colours.width;
  image.height = colours.height;
  for (std::uint32_t rgb : colours.rgb) {
    image.bgr.push_back(static_cast<std::uint8_t>(rgb & 0xFF));
    image.bgr.push_back(static_cast<std::uint8_t>((rgb >> 8) & 0xFF));
    image.bgr.push_back(static_cast<std::uint8_t>((rgb >> 16) & 0xFF));
  }
  return image;
}

// The lines the inputs are made of: Latin, digits and punctuation, Chinese.
struct Line {
  const wchar_t* face;
  const wchar_t* text;
};
const Line kLines[] = {{L"DejaVu Sans", L"Order SO-20421 shipped 2026-01-07"},
                       {L"WenQuanYi Micro Hei", L"网络连接已断开，正在重试"},
                       {L"DejaVu Sans Mono", L"total 12,980.75 in 3 files"}};
constexpr int kLineWidth = 440;
constexpr int kLineHeight = 40;
constexpr int kTextPixels = 18;

// The lines drawn one under the other into one picture.
ColourImage RenderedLines() {
  ColourImage picture;
  for (const Line& line : kLines) {
    const ColourImage drawn = ColourImageOf(RenderText(line.face, kTextPixels, line.text, kLineWidth, kLineHeight));
    picture.width = drawn.width;
    picture.height += drawn.height;
    picture.bgr.insert(picture.bgr.end(), drawn.bgr.begin(), drawn.bgr.end());
  }
  return picture;
}

// One model input: its floats and their shape.
struct ModelInput {
  std::vector<float> values;
  int64_t shape[4] = {};
};

// The detection model's input for the picture of the lines, as the engine
// makes it (one tile: the picture is small).
ModelInput DetectionInput() {
  const ColourImage picture = RenderedLines();
  const Bgr background = DominantColourOf(picture);
  const DetectionPlan plan =
      PlanDetection(picture.width, picture.height, EstimateTextHeight(picture, background));
  ModelInput input;
  if (plan.tiles.size() != 1) {
    ADD_FAILURE() << "expected one detection tile, got " << plan.tiles.size();
    return input;
  }
  const DetectionTile& tile = plan.tiles[0];
  input.values.resize(3 * static_cast<size_t>(tile.width) * tile.height);
  FillDetectionInput(picture, plan, tile, background, input.values.data());
  const int64_t shape[4] = {1, 3, tile.height, tile.width};
  std::copy(shape, shape + 4, input.shape);
  return input;
}

// The recognition model's input for the lines of the picture as one batch,
// each line read whole, as the engine makes it.
ModelInput RecognitionBatch() {
  const ColourImage picture = RenderedLines();
  std::vector<ReadRegion> lines;
  for (int i = 0; i < static_cast<int>(std::size(kLines)); ++i) {
    const PictureRect area{0, i * kLineHeight, kLineWidth, (i + 1) * kLineHeight};
    lines.push_back({area, area, DominantColourOf(picture)});
  }
  const int width = BatchWidth(lines);
  ModelInput input;
  input.values = RecognitionInput(picture, lines, width);
  const int64_t shape[4] = {static_cast<int64_t>(lines.size()), 3, kRecognitionHeight, width};
  std::copy(shape, shape + 4, input.shape);
  return input;
}

// A model's output: its shape and values.
struct Output {
  std::vector<int64_t> shape;
  std::vector<float> values;
};

// The forms of a model the engine loads.
struct Form {
  const char* name;
  ModelForm form;
};
const Form kForms[] = {{"as it is", ModelForm::kPlain},
                       {"prepared (.ort)", ModelForm::kOptimised},
                       {"fully optimised", ModelForm::kFullyOptimised}};

class RewrittenModels : public ::testing::Test {
 protected:
  // One runtime for the process, as in the tool.
  static void SetUpTestSuite() {
    runtime_ = std::make_unique<OrtRuntime>();
    std::wstring error;
    if (!StartRuntime(EngineFilesIn(BuildFolder()).runtime, runtime_.get(), &error)) runtime_.reset();
  }
  static void TearDownTestSuite() { runtime_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(runtime_) << "ONNX Runtime did not start";
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"snaptext-models-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder_.c_str(), nullptr);
  }
  void TearDown() override {
    for (const std::wstring& file : made_) DeleteFileW(file.c_str());
    RemoveDirectoryW(folder_.c_str());
  }

  static std::wstring BuildFolder() { return ModuleDirectory() + L"\\.."; }
  static EngineFiles Shipped() { return EngineFilesIn(BuildFolder()); }
  static EngineFiles Pinned() { return EngineFilesIn(ModuleDirectory() + L"\\pinned"); }

  // The file to open in `form` for the model: the .onnx itself, or its
  // prepared form.
  static std::wstring FileFor(const std::wstring& model, const std::wstring& prepared, ModelForm form) {
    return form == ModelForm::kOptimised ? prepared : model;
  }

  // The pinned model's prepared form, made in the test's folder as the
  // build makes the shipped one.
  std::wstring PreparedPinned(const std::wstring& model) {
    const std::wstring made = folder_ + model.substr(model.find_last_of(L'\\')) + L".ort";
    std::wstring error;
    EXPECT_TRUE(SaveOptimisedModel(*runtime_, model, made, &error)) << Utf8(error);
    made_.push_back(made);
    return made;
  }

  // The model in the file, opened in `form`, run on the input.
  static Output Run(const std::wstring& path, ModelForm form, ModelInput input) {
    OrtModel model;
    std::wstring error;
    Output output;
    if (!OpenModel(*runtime_, path, form, &model, &error)) {
      ADD_FAILURE() << Utf8(error);
      return output;
    }
    ModelOutput out;
    if (!RunModel(*runtime_, model, input.values.data(), input.values.size(), input.shape, &out, &error)) {
      ADD_FAILURE() << Utf8(error);
      return output;
    }
    output.shape = out.shape;
    size_t count = 1;
    for (int64_t side : out.shape) count *= static_cast<size_t>(side);
    output.values.assign(out.data, out.data + count);
    return output;
  }

  // The pinned and the rewritten model's outputs for the input in each form
  // the engine loads, in the order of kForms.
  std::vector<std::pair<Output, Output>> OutputsInEveryForm(const std::wstring& pinned, const std::wstring& shipped,
                                                            const std::wstring& shippedPrepared,
                                                            const ModelInput& input) {
    const std::wstring pinnedPrepared = PreparedPinned(pinned);
    std::vector<std::pair<Output, Output>> outputs;
    for (const Form& f : kForms)
      outputs.emplace_back(Run(FileFor(pinned, pinnedPrepared, f.form), f.form, input),
                           Run(FileFor(shipped, shippedPrepared, f.form), f.form, input));
    return outputs;
  }

  static inline std::unique_ptr<OrtRuntime> runtime_;
  std::wstring folder_;
  std::vector<std::wstring> made_;
};

float MaxDifference(const Output& a, const Output& b) {
  float most = 0;
  for (size_t i = 0; i < a.values.size() && i < b.values.size(); ++i)
    most = std::max(most, std::fabs(a.values[i] - b.values[i]));
  return most;
}

TEST_F(RewrittenModels, DetectionGivesThePinnedModelsMapInEveryForm) {
  const ModelInput input = DetectionInput();
  ASSERT_FALSE(input.values.empty());
  const auto outputs = OutputsInEveryForm(Pinned().detectionModel, Shipped().detectionModel,
                                          Shipped().optimisedDetectionModel, input);
  for (size_t i = 0; i < outputs.size(); ++i) {
    const Form& f = kForms[i];
    const auto& [pinned, shipped] = outputs[i];
    ASSERT_EQ(pinned.shape, shipped.shape) << f.name;
    ASSERT_FALSE(pinned.values.empty()) << f.name;
    // The input holds text: some of the map is sure of it, some sure it is none.
    EXPECT_GT(*std::max_element(pinned.values.begin(), pinned.values.end()), 0.9f) << f.name;
    EXPECT_LT(*std::min_element(pinned.values.begin(), pinned.values.end()), 0.1f) << f.name;
    EXPECT_LE(MaxDifference(pinned, shipped), kMaxDifference) << f.name;
  }
}

TEST_F(RewrittenModels, RecognitionGivesThePinnedModelsScoresAndTextInEveryForm) {
  const ModelInput input = RecognitionBatch();
  std::vector<std::wstring> keys;
  ASSERT_TRUE(ReadKeyFile(Shipped().keys, &keys));
  const auto outputs = OutputsInEveryForm(Pinned().recognitionModel, Shipped().recognitionModel,
                                          Shipped().optimisedRecognitionModel, input);
  for (size_t i = 0; i < outputs.size(); ++i) {
    const Form& f = kForms[i];
    const auto& [pinned, shipped] = outputs[i];
    ASSERT_EQ(pinned.shape, shipped.shape) << f.name;
    ASSERT_EQ(pinned.shape.size(), 3u) << f.name;
    EXPECT_LE(MaxDifference(pinned, shipped), kMaxDifference) << f.name;
    const int steps = static_cast<int>(pinned.shape[1]), classes = static_cast<int>(pinned.shape[2]);
    for (size_t line = 0; line < std::size(kLines); ++line) {
      std::wstring texts[2];
      for (int which = 0; which < 2; ++which) {
        const Output& output = which == 0 ? pinned : shipped;
        const DecodedText decoded =
            CtcGreedyDecode(output.values.data() + line * steps * classes, steps, classes, keys);
        for (const DecodedChar& c : decoded.chars) texts[which] += c.text;
      }
      // Both read the line; spaces aside, as it was drawn.
      std::wstring drawn = kLines[line].text;
      drawn.erase(std::remove(drawn.begin(), drawn.end(), L' '), drawn.end());
      std::wstring read = texts[0];
      read.erase(std::remove(read.begin(), read.end(), L' '), read.end());
      EXPECT_EQ(read, drawn) << f.name << ": " << Utf8(texts[0]);
      EXPECT_EQ(texts[1], texts[0]) << f.name << ": " << Utf8(texts[1]);
    }
  }
}

}  // namespace
