#pragma once
// Text detection around the detection model (a differentiable-binarisation
// network): the size and values of its input, and the text boxes read from
// the probability map it gives back. Plain functions over buffers; the model
// itself runs in OcrEngine.
#include <vector>

#include "ocr/OcrImage.h"

// The detection input's sides are multiples of this, since the network
// halves the picture five times.
constexpr int kDetectionAlign = 32;
// The longer side is brought down to this; larger inputs cost time and add
// nothing for screen text.
constexpr int kDetectionMaxSide = 960;
// Pictures of small text are enlarged up to this factor (and up to the
// longest side above): text of 10-14 px is found far more reliably at twice
// its size. Text that is already this tall is left at its size, which saves
// detection time for nothing lost.
constexpr double kDetectionMaxUpscale = 2.0;
constexpr int kDetectionTextHeight = 24;

// The picture is scaled as a whole (never stretched) and placed on a canvas of
// its background colour this far from the canvas's top and left edges: text
// cut by the edge of a capture still has room around it.
constexpr int kDetectionMargin = 8;

struct DetectionSize {
  int width = 0;  // the input's sides: multiples of kDetectionAlign
  int height = 0;
  int contentWidth = 0;  // the scaled picture on it, at (kDetectionMargin, kDetectionMargin)
  int contentHeight = 0;
};

// The height of the picture's text as far as its rows tell: the median
// height of the bands of rows that hold ink (see InkProfileOf); 0 when no
// row does.
int EstimateTextHeight(const ColourImage& image);

// The size of the detection input: the picture enlarged so that text of
// textHeight reaches kDetectionTextHeight (by at most kDetectionMaxUpscale;
// by that much when textHeight is 0, unknown), or brought down so that it
// and its margins fit in kDetectionMaxSide, one scale for both sides; the
// canvas then the scaled picture and its margins rounded up to multiples of
// kDetectionAlign.
DetectionSize ChooseDetectionSize(int width, int height, int textHeight);

// The model's input, 1 x 3 x height x width floats, planes in blue, green,
// red order: the canvas in the picture's background colour (BackgroundOf),
// the picture resampled onto it, each channel as v / 255 less the channel's
// mean over its deviation (the statistics the network was trained with).
std::vector<float> DetectionInput(const ColourImage& image, DetectionSize size);

// A text region in the picture's pixels: [left, right) x [top, bottom).
struct TextBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  float score = 0;  // mean text probability inside the region
};

struct DetectionParams {
  float pixelThreshold = 0.3f;  // a map value above this is text
  float boxThreshold = 0.6f;    // a region whose mean value is below this is dropped
  // How far a region grows back (see UnclipDistance). The network was trained
  // for 1.5; screen text is read best at 2.0, whose crops keep the margins
  // of small glyphs (measured on the accuracy corpus of make bench).
  float unclipRatio = 2.0f;
  int minSide = 3;              // regions thinner than this, in map pixels, are noise
  int maxBoxes = 1000;
};

// The network marks a shrunk core of each text line; the line itself is the
// core grown by area x ratio / perimeter on every side, the inverse of the
// shrinking the network was trained to predict.
double UnclipDistance(double width, double height, double ratio);

// The text boxes of a probability map of size.width x size.height values
// (rows top-down), in the coordinates of the sourceWidth x sourceHeight
// picture placed on the input as size says: regions of connected
// above-threshold values (8-neighbourhood), scored, grown by UnclipDistance,
// taken back to the picture and clipped to it. In the order the regions are
// first met, row by row.
std::vector<TextBox> BoxesFromProbabilityMap(const float* map, const DetectionSize& size, int sourceWidth,
                                             int sourceHeight, const DetectionParams& params = DetectionParams());
