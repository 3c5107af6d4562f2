#pragma once
// Text recognition around the recognition model (a convolutional network read
// out with connectionist temporal classification): its input built from the
// detected boxes, and its per-step class scores decoded into characters.
// Plain functions over buffers; the model itself runs in OcrEngine.
#include <string>
#include <vector>

#include "ocr/OcrImage.h"

// Every crop is scaled to this height, keeping its aspect ratio.
constexpr int kRecognitionHeight = 48;
// A batch is at least this wide (the width the network was trained on);
// narrower crops are padded on the right.
constexpr int kRecognitionMinWidth = 320;

// The width of a width x height crop scaled to kRecognitionHeight, rounded up,
// at least 1.
int RecognitionWidth(int width, int height);

// The width of a batch of crops: the widest scaled crop, at least
// kRecognitionMinWidth.
int BatchWidth(const std::vector<ColourImage>& crops);

// Crops recognised in one run of the model: at most this many input
// columns in all (the batch's width times its crops; four crops of the
// least width), so that a batch of long lines does not grow the runtime's
// memory (measured on a 3840x2160 page: 2400 columns to a run peaked 22 MB
// higher). A crop wider than that runs alone.
constexpr long long kRecognitionBatchColumns = 1280;

// A crop whose scaled width is over kRecognitionPiece columns is read in
// pieces of about that width: the model's cost and memory grow faster than
// the width of what it reads, and a line of a page is thousands of columns
// wide. Each piece is read with kRecognitionContext of the crop's height
// beyond its own part on either side, so that a character cut at a piece's
// edge is read whole in one of them; a character counts in the piece whose
// own part holds its centre.
constexpr int kRecognitionPiece = 640;
constexpr double kRecognitionContext = 0.5;

// A piece of a crop: [from, to) read, [ownFrom, ownTo) its own part, in the
// crop's columns.
struct CropPiece {
  int from = 0;
  int to = 0;
  int ownFrom = 0;
  int ownTo = 0;
};

// The pieces of a width x height crop whose columns hold ink where
// inkColumns says (one flag per column; shorter or empty when unknown): one
// piece for the whole crop when it is short enough; otherwise own parts
// that together are the crop, each boundary moved to the middle of the
// widest ink-free run of columns within half the height of where an even
// split puts it, so that a cut falls between characters where one can.
std::vector<CropPiece> SplitLongCrop(int width, int height, const std::vector<bool>& inkColumns);

// The batches for crops of the given widths and heights: the crops' indices
// sorted by shape (width over height, ties in their own order), so that a
// batch pads little, cut into runs of consecutive crops within the limit
// above. Every index is in exactly one batch.
std::vector<std::vector<size_t>> PlanRecognitionBatches(const std::vector<int>& widths,
                                                        const std::vector<int>& heights);

// The model's input for a batch, n x 3 x 48 x batchWidth floats: each crop
// scaled to height 48 (and no wider than batchWidth), every channel as
// (v / 255 - 0.5) / 0.5 in blue, green, red order, padded with 0 on the right.
std::vector<float> RecognitionInput(const std::vector<ColourImage>& crops, int batchWidth);

// The character table: one entry per line of the key file (UTF-8), in file
// order; a "\r" before a line break is not part of the entry, and empty lines
// are entries of their own, so the indices stay those of the file.
std::vector<std::wstring> ParseKeys(const std::string& utf8);

// One recognised character and the steps of the model's output where it
// stood: the first and last step of its run.
struct DecodedChar {
  std::wstring text;
  int firstStep = 0;
  int lastStep = 0;
};

// The characters of one crop. Class 0 is the blank, classes 1..keys.size()
// the keys in file order, and any class beyond them the space the key file
// does not list.
struct DecodedText {
  std::vector<DecodedChar> chars;
  int steps = 0;
  float confidence = 0;  // mean top score of the kept characters
};

// Greedy decoding of steps x classes scores (row per step): the best class
// of each step, runs of one class merged, blanks dropped.
DecodedText CtcGreedyDecode(const float* scores, int steps, int classes, const std::vector<std::wstring>& keys);
