// Every character read exactly once, with the real engine beside the tool in
// the build directory: a long line read in pieces wherever its even split
// falls, and a line of a large picture wherever it crosses the seams of the
// detection tiles. Pictures are text drawn with GDI.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ocr/OcrEngine.h"
#include "ocr/OcrLayout.h"
#include "ocr/OcrRecognize.h"
#include "ocr/OcrText.h"
#include "tests/unit/ocr/ToolRun.h"

namespace {

using ocrtest::ModuleDirectory;
using ocrtest::RenderText;

ColourImage ImageOf(const bmptest::Colours& colours) {
  ColourImage image;
  image.width = colours.width;
  image.height = colours.height;
  image.bgr.reserve(colours.rgb.size() * 3);
  for (std::uint32_t p : colours.rgb) {
    image.bgr.push_back(static_cast<std::uint8_t>(p));
    image.bgr.push_back(static_cast<std::uint8_t>(p >> 8));
    image.bgr.push_back(static_cast<std::uint8_t>(p >> 16));
  }
  return image;
}

// The engine is loaded once for the whole suite: its load is most of a
// cold call.
class OcrSeams : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine_ = new Engine;
    EngineTimes times;
    const EngineResult loaded = LoadEngine(ModuleDirectory() + L"\\..", engine_, &times);
    loadError_ = loaded.exitCode == 0 ? std::wstring() : loaded.error;
  }
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(loadError_.empty()) << WideToUtf8(loadError_); }

  static std::string WideToUtf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
  }

  // The text of the picture read as one box that covers it all.
  static std::wstring ReadAsOneBox(const ColourImage& picture) {
    TextBox box;
    box.right = picture.width;
    box.bottom = picture.height;
    box.core = {0, 0, picture.width, picture.height};
    box.keep = box.core;
    std::vector<std::wstring> texts;
    std::wstring error;
    EXPECT_TRUE(ReadBoxes(*engine_, picture, {box}, &texts, &error)) << WideToUtf8(error);
    return texts.empty() ? std::wstring() : texts[0];
  }

  static Engine* engine_;
  static std::wstring loadError_;
};

Engine* OcrSeams::engine_ = nullptr;
std::wstring OcrSeams::loadError_;

struct SeamLine {
  const char* name;
  const wchar_t* face;
  int pixelHeight;
  int width;  // the picture's: the text's and a little more
  std::wstring text;
};

// Lines too long to be read in one piece, without spaces where the cut could
// go but between characters (a number, a run of dashes, ideographs) or with
// them (words). Each is drawn at every offset over a stretch of its own
// characters' widths, so that the even split falls at every place in it.
// The box's text goes through the same clean-up as a line's (look-alikes).
TEST_F(OcrSeams, ALongLineInPiecesReadsEachCharacterOnce) {
  const SeamLine lines[] = {
      {"words", L"DejaVu Sans", 11, 380, L"The quick brown fox jumps over 13 lazy dogs and the cat."},
      {"numbers", L"DejaVu Sans", 14, 440, L"SN-20421/2026-01-07/12,980.75/INV-300000/SN-20430"},
      {"dashes", L"DejaVu Sans Mono", 14, 430, L"-rw-r--r----drwxr-xr-x--rw-------lrwxrwxrwx"},
      {"ideographs", L"WenQuanYi Micro Hei", 16, 420, L"识别图片中的文字并复制到剪贴板然后保存为文本文件"},
  };
  for (const SeamLine& line : lines) {
    // Height 1.4 times the text's, and a margin of half that, as a detected
    // box of it has.
    const int height = line.pixelHeight * 7 / 5 + 2;
    const int width = line.width;
    for (int offset = 0; offset < 2 * line.pixelHeight; ++offset) {
      SCOPED_TRACE(::testing::Message() << line.name << " at offset " << offset);
      const ColourImage picture = ImageOf(RenderText(line.face, line.pixelHeight, line.text, width, height,
                                                     RGB(0, 0, 0), RGB(255, 255, 255), height / 2 + offset));
      ASSERT_GT(SplitLongCrop(width, height, InkProfileOf(picture)).size(), 1u);
      EXPECT_EQ(WideToUtf8(MapLookAlikes(ReadAsOneBox(picture))), WideToUtf8(line.text));
    }
  }
}

// One line of a page so large that it is detected in tiles, placed so that
// it crosses the seam between two rows of tiles at every height, and the
// seams between columns of tiles along its length.
TEST_F(OcrSeams, ALineAcrossTheSeamsOfTilesReadsEachCharacterOnce) {
  const std::wstring text = L"Ticket SN-20421 of 2026-01-07 for 12,980.75 paid by INV-300000";
  const int width = 1600, height = 700;
  // 14 px text is detected at twice its size: tiles of 320 start every 128
  // picture rows and columns or so; 27 places 6 apart cover the stretch
  // between two starts and more, upright and along the line.
  for (int shift = 0; shift < 160; shift += 6) {
    SCOPED_TRACE(::testing::Message() << "line at height " << 300 + shift);
    const bmptest::Colours line = RenderText(L"DejaVu Sans", 14, text, width, 20, RGB(0, 0, 0), RGB(255, 255, 255),
                                             200 + shift);
    bmptest::Colours page;
    page.width = width;
    page.height = height;
    page.rgb.assign(static_cast<size_t>(width) * height, 0xFFFFFF);
    std::copy(line.rgb.begin(), line.rgb.end(), page.rgb.begin() + static_cast<size_t>(300 + shift) * width);
    const ColourImage picture = ImageOf(page);
    ASSERT_GT(PlanDetection(width, height, EstimateTextHeight(picture, DominantColourOf(picture))).tiles.size(), 1u);
    EngineTimes times;
    const EngineResult result = RecognizeText(*engine_, picture, &times);
    ASSERT_EQ(result.exitCode, 0) << WideToUtf8(result.error);
    EXPECT_EQ(WideToUtf8(result.text), WideToUtf8(text));
  }
}

}  // namespace
