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
// A batch is at least this wide; narrower crops are padded on the right.
// The network was trained on crops padded to 320 columns, but at that width
// a batch of short crops (the fields of a listing, a dialog's labels) is
// mostly padding: on a 12-line terminal capture 19k columns were read for
// 11k of text. Measured at 96 to 240 columns against 320, both renderings of
// the accuracy corpus give the same text and the pages a few characters
// either way; half the training width is kept.
constexpr int kRecognitionMinWidth = 160;

// The width of a width x height crop scaled to kRecognitionHeight, rounded up,
// at least 1.
int RecognitionWidth(int width, int height);

// What one crop of a batch reads: the part of the picture scaled into the
// model's input, and the pixels of it read as they are; the rest of the area
// is painted `background`, so that ink another crop reads (the next piece of
// a line, a neighbouring box) or a rule is not read here.
struct ReadRegion {
  PictureRect area;
  PictureRect keep;
  Bgr background;
};

// The width of a batch: the widest scaled area, at least kRecognitionMinWidth.
int BatchWidth(const std::vector<ReadRegion>& regions);

// Crops recognised in one run of the model: at most this many input
// columns in all (the batch's width times its crops; eight crops of the
// least width), so that a batch of long lines does not grow the runtime's
// memory (measured on a 3840x2160 page: 2400 columns to a run peaked 22 MB
// higher). A crop wider than that runs alone.
constexpr long long kRecognitionBatchColumns = 1280;

// A crop whose scaled width is over kRecognitionPiece columns is read in
// pieces of about that width: the model's cost and memory grow faster than
// the width of what it reads, and a line of a page is thousands of columns
// wide. Each character is read by exactly one piece. Pieces meet in the
// middle of an ink-free gap between two glyphs (runs of ink columns), within
// kSeamReach of a piece of an even split. Where the cut is safe, each piece
// reads its own part only, the columns beyond painted over
// (kRecognitionContext of the crop's height of them, the margin a crop of a
// line has), so that no ink is read twice. Otherwise the pieces read that
// much of each other's part as it is, and a character counts in the piece
// whose own part holds its centre. A glyph is solid when its ink is at least
// kSolidWidth of the text's height wide and kSolidHeight of it tall, whole
// when at least kWholeGlyph of it wide and tall and at most kWholeGlyphMost
// wide: an ideograph, never part of one (a wider run of ink may be half an
// ideograph touching the next; a lower one is a letter such as m).
// The gaps, best first (of the first two kinds the nearest to the even
// split, of the others the widest, then the nearest):
// 4. a word's gap, kSeamGapRatio of the text's height or wider, between
//    solid glyphs, one of them whole or no whole glyph within reach;
//    painted;
// 3. a narrower gap between solid glyphs, one of them whole: between two
//    characters; painted;
// 2. a narrower gap between solid glyphs where no whole glyph is within
//    reach (letters and digits, which have no gap inside); painted;
// 1. a gap between solid glyphs among whole glyphs but beside none: an
//    ideograph may have a gap inside, as 北 and 兆 do, as wide as a word's
//    in 八; read with context;
// 0. a gap beside a glyph that is not solid: read with context (measured on
//    lines of a terminal and of prose: a dash, a thin letter or a full stop
//    at a piece's painted edge is read as a dot or not at all, and
//    monospaced dashes leave gaps as wide as a word's);
// and with no gap within reach, a cut through ink at the even split, read
// with context.
constexpr int kRecognitionPiece = 640;
constexpr double kRecognitionContext = 0.5;
constexpr double kSeamGapRatio = 0.3;
constexpr double kSeamReach = 0.4;
constexpr double kSolidWidth = 0.25;
constexpr double kSolidHeight = 0.5;
constexpr double kWholeGlyph = 0.7;
constexpr double kWholeGlyphMost = 1.2;

// A piece of a crop: [from, to) read, [ownFrom, ownTo) its own part, in the
// crop's columns; paintedBefore and paintedAfter tell that the columns
// before ownFrom, after ownTo, are painted over (the cut there fell in an
// ink-free run).
struct CropPiece {
  int from = 0;
  int to = 0;
  int ownFrom = 0;
  int ownTo = 0;
  bool paintedBefore = false;
  bool paintedAfter = false;
};

// The pieces of a width x height crop whose ink is `ink` (its columns one
// flag per column, shorter or empty when unknown; its height the text's),
// read in pieces of about pieceColumns scaled columns: one piece for the
// whole crop when it is short enough; otherwise own parts that together are
// the crop, cut as above.
std::vector<CropPiece> SplitLongCrop(int width, int height, const InkProfile& ink,
                                     int pieceColumns = kRecognitionPiece);

// The model drops or misreads a last glyph that touches its crop's end
// (measured: `seconds...` read `seconds..`, `items()}` read `items()`,
// `reserved.` read `reservedl.`): a piece that ends at its box's end reads
// kReadMargin of the box's height more after it, painted with the
// background, as far as the picture has `room` after the box: ink that runs
// into the picture's edge may go on beyond it, and a glyph cut there is read
// as it is (measured: painting beyond the edge changed no page, and read a
// cut 件 as 作). Other pieces are returned as they are.
constexpr double kReadMargin = 0.25;
CropPiece WithReadMargin(CropPiece piece, int width, int height, int room);

// The batches for crops of the given widths and heights: the crops' indices
// sorted by shape (width over height, ties in their own order), so that a
// batch pads little, cut into runs of consecutive crops within the limit
// above. Every index is in exactly one batch.
std::vector<std::vector<size_t>> PlanRecognitionBatches(const std::vector<int>& widths,
                                                        const std::vector<int>& heights);

// The model's input for a batch, n x 3 x 48 x batchWidth floats: each
// region's area resampled bilinearly from the picture (pixel centres on
// pixel centres, as ResizeBilinear) to height 48 and its scaled width (no
// wider than batchWidth), its pixels outside `keep` taken as its
// background, every channel as (v / 255 - 0.5) / 0.5 in blue, green, red
// order, padded with 0 on the right. Reads the picture in place.
std::vector<float> RecognitionInput(const ColourImage& picture, const std::vector<ReadRegion>& regions,
                                    int batchWidth);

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
