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
// Detection scales the picture so that its text is about this tall, the
// height the network finds text at most reliably: small text is enlarged
// (by at most kDetectionMaxUpscale), large text brought down (to no less
// than kDetectionMinScale) where the picture is too large to run at once. Text of 12-16 px on a 1920 or 3840 wide screen
// is thus detected at the size a one-line capture of it would be.
constexpr int kDetectionTextHeight = 24;
constexpr double kDetectionMaxUpscale = 2.0;
constexpr double kDetectionMinScale = 0.25;

// The scaled picture sits on a canvas of its background colour this far
// from the canvas's edges: text cut by the edge of a capture still has room
// around it.
constexpr int kDetectionMargin = 8;

// A canvas of at most this many pixels runs through the network at once, as
// one input. A larger one runs in square tiles of kDetectionTile overlapping
// by kDetectionOverlap (more than a line of text at the detection scale, so
// that every line lies whole in some tile), only where the picture has ink,
// one tile to a run: the runtime's memory grows with the largest run, and
// measured on a 1920x1080 page, four tiles to a run took 80 MB more and no
// less time. A whole canvas of a million pixels peaked at 209 to 224 MB (a
// 760x330 terminal of small text, enlarged); tiles keep it under 150 MB.
constexpr long long kDetectionWholeBudget = 600000;
constexpr int kDetectionTile = 320;
constexpr int kDetectionOverlap = 64;
// A tile leaves to its neighbour above or below the lines centred this close
// to the side they share (see CoresOfTile).
constexpr int kDetectionOwnMargin = kDetectionOverlap / 2 - 8;

// One part of the canvas the network runs on: [left, left + width) x
// [top, top + height) in canvas pixels; sides multiples of kDetectionAlign.
struct DetectionTile {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// How a picture is detected: the scale from picture to canvas pixels, the
// canvas (the scaled picture at (kDetectionMargin, kDetectionMargin) and its
// margins), and the tiles that cover it: one for a canvas within
// kDetectionWholeBudget, overlapping kDetectionTile squares otherwise (a
// side shorter than a tile gets one tile of that side).
struct DetectionPlan {
  double scale = 0;
  int canvasWidth = 0;
  int canvasHeight = 0;
  std::vector<DetectionTile> tiles;
};

// The plan for a width x height picture whose text is textHeight tall (0:
// unknown, treated as small text); empty (no tiles) for an empty picture.
DetectionPlan PlanDetection(int width, int height, int textHeight);

// The starts of the tiles that cover [0, length) with tiles of `tile`
// overlapping by at least `overlap`, spread evenly, the last ending at
// length: one start, 0, when a tile covers it all.
std::vector<int> TileStarts(int length, int tile, int overlap);

// The height of the picture's text as far as its rows tell: the median
// height of the bands of rows that hold ink on `background` in upright
// strips of kTextHeightStrip columns, so that the lines of columns side by
// side are measured apart. A row of a strip that is ink all across is a
// panel or a rule, not text, and ends a band; so does a row whose only ink
// belongs to upright runs of ink taller than kRuleRun (the rules and
// borders of a table or a panel). Bands of fewer than kLeastTextBand rows
// are rules or underlines, not text. 0 when no band is found.
constexpr int kTextHeightStrip = 160;
constexpr int kRuleRun = 48;
constexpr int kLeastTextBand = 4;
int EstimateTextHeight(const ColourImage& image, Bgr background);

// The network's input for one tile, 3 x tile.height x tile.width floats
// written to `planes`, in blue, green, red order: the canvas of the plan,
// the picture resampled onto it bilinearly (each canvas pixel's centre taken
// back to the picture), the margins and anything beyond the picture in
// `background`, each channel as v / 255 less the channel's mean over its
// deviation (the statistics the network was trained with). Reads the
// picture in place: no scaled copy of it is made.
void FillDetectionInput(const ColourImage& image, const DetectionPlan& plan, const DetectionTile& tile,
                        Bgr background, float* planes);

// Where a picture may hold text: one flag per cell of kInkCell x kInkCell
// pixels, set when some pixel of the cell is ink (see InkProfileOf), kept as
// running sums so that a rectangle is asked about in constant time.
constexpr int kInkCell = 8;
struct InkGrid {
  int columns = 0;
  int rows = 0;
  std::vector<int> sums;  // (columns + 1) x (rows + 1) summed-area table
};
InkGrid InkGridOf(const ColourImage& image, Bgr background);
// True when a cell that overlaps [left, right) x [top, bottom) (picture
// pixels) holds ink.
bool HasInk(const InkGrid& grid, int left, int top, int right, int bottom);

// The picture's rectangle a tile of the plan sees, clipped to the picture.
PictureRect TilePictureRect(const DetectionPlan& plan, const DetectionTile& tile, int width, int height);

// A text region in the picture's pixels: [left, right) x [top, bottom), the
// core the network marked in it, and the part of it whose pixels are read
// (SeparateLineBoxes): the rest is painted with the box's background when
// the box is read, since that ink is another box's or a rule.
struct TextBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  float score = 0;  // mean text probability inside the region
  PictureRect core;
  PictureRect keep;
  bool candidate = false;  // a mark the network left unmarked (MissedMarks)
};

struct DetectionParams {
  float pixelThreshold = 0.3f;  // a map value above this is text
  // A region whose mean value (over its bounding rectangle) is below this is
  // dropped. Lines of small text on a page score 0.5 to 0.7 in some tiles:
  // at 0.6, measured on the page corpus of make bench, pieces of lines went
  // missing.
  float boxThreshold = 0.5f;
  // How far a region grows back (see UnclipDistance). The network was trained
  // for 1.5; screen text is read best at 2.0, whose crops keep the margins
  // of small glyphs (measured on the accuracy corpus of make bench).
  float unclipRatio = 2.0f;
  int minSide = 3;              // regions thinner than this, in map pixels, are noise
  int maxBoxes = 5000;
};

// The network marks a shrunk core of each text line; the line itself is the
// core grown by area x ratio / perimeter on every side, the inverse of the
// shrinking the network was trained to predict.
double UnclipDistance(double width, double height, double ratio);

// The marked core of a text region in canvas pixels (inclusive bounds), its
// mean probability, its area in map pixels, and the tile it was found in.
struct TextCore {
  int minX = 0;
  int minY = 0;
  int maxX = 0;
  int maxY = 0;
  float score = 0;
  double area = 0;
  int tile = 0;
};

// The cores of one tile's probability map (tile.width x tile.height values,
// rows top-down): regions of connected above-threshold values
// (8-neighbourhood), in the order first met, row by row; regions thinner
// than params.minSide or whose mean is below params.boxThreshold are left
// out, and so is a region centred within kDetectionOwnMargin of a side the
// tile shares with its neighbour above or below: that neighbour sees it
// whole (a line is shorter than twice that at the detection scale); and a
// region lying wholly within kDetectionOwnMargin of a side shared with a
// neighbour on the left or right: that neighbour sees it whole too, while
// here it may be the sliver of a glyph cut by the side.
std::vector<TextCore> CoresOfTile(const float* map, const DetectionTile& tile, int tileIndex,
                                  const DetectionPlan& plan, const DetectionParams& params = DetectionParams());

// The cores of all tiles, where pieces of one line found in neighbouring
// tiles (cores of different tiles that overlap in both directions, by at
// least half the lower one's height upright) are one core: from the
// leftmost piece's left to the rightmost's right, upright the pieces'
// extents weighted by their areas; its score the pieces' scores so weighted.
// Cores of one tile are never joined. In the order of their first piece.
std::vector<TextCore> MergeTileCores(const std::vector<TextCore>& cores);

// The text boxes of the cores in the width x height picture: each core grown
// by UnclipDistance, taken back to the picture and clipped to it; at most
// params.maxBoxes. Each box keeps the whole of itself.
std::vector<TextBox> BoxesFromCores(const std::vector<TextCore>& cores, const DetectionPlan& plan, int width,
                                    int height, const DetectionParams& params = DetectionParams());

// Each character read exactly once. A box is grown well beyond its core,
// so boxes of one line (cores overlapping upright by at least half the
// lower one's height) that overlap would both read the characters between
// their cores. Where the columns between two such cores hold an ink-free
// run at least kLineSplitGap of the text's height wide (a word's or a
// cell's gap), the first box keeps the columns up to the middle of the
// first such run and the second those from the middle of the last one
// (what lies between, such as a cell's border, is neither's); otherwise
// the boxes are one run of text, and one box. A box also keeps nothing
// beyond an upright or level rule that lies between its core and its edge
// (a table's border or a panel's edge, not text): a column or row of the
// box that is ink over at least kRuleRowShare of the box's height or width.
// Ink is judged against each box's own background: the colour most of its
// pixels have (a box's edge rows may be a field's border: measured on a
// dialog, their colour made the field's white ink).
constexpr double kLineSplitGap = 0.3;
std::vector<TextBox> SeparateLineBoxes(const std::vector<TextBox>& boxes, const ColourImage& picture);

// Fragments of a line the network marked only thinly: over some runs of
// small glyphs (digits and colons of a monospaced time stamp, at twice their
// size) the probability map is a thin broken trace, whose cores give boxes
// a few pixels tall, each over a part of a glyph (measured on a dashboard's
// log: `09:41:43.900` came out as boxes read `4`, `1`, `4.`, `.900`). A box
// less than kThinBox of the text's height tall is fitted to the ink it lies
// on: upright to the band of rows with ink in its columns (within the
// text's height of its centre), then left and right while its band's ink
// goes on with no gap of kFragmentGap of the band's height or more (a word
// gap of monospaced text is wider; the gaps beside a colon are not), its
// core the whole fitted box, so that fragments of one word meet and are
// joined (SeparateLineBoxes). A box of any height is fitted the same way
// where its fitted ink is a narrow glyph, no wider than kNarrowGlyph of the
// text's height and of the band's: a lone brace of code stands taller than
// the text, the network marks only its middle, and cut off so it is read
// `1`. A fitted box that meets no other box of its line, and is not a
// narrow glyph, stays as it was found: it is something else drawn thin
// (measured: a check box's edge, fitted, was read as `口`). textHeight is
// EstimateTextHeight's.
constexpr double kThinBox = 0.7;
constexpr double kNarrowGlyph = 0.7;
constexpr double kFragmentGap = 0.35;
std::vector<TextBox> FitThinBoxes(const std::vector<TextBox>& boxes, const ColourImage& picture, int textHeight);

// Underscores the network leaves unmarked: a low flat mark between or
// beside words (`if __name__ == "__main__":`) scores as no text, so the
// line comes out as boxes of the words between them, each read without its
// underscores and the quotes alone read as `11`. Beside each box, after a
// free gap of at most kLowMarkReach of its height, an underscore is one
// unbroken run of columns whose ink all lies low (below kLowMarkTop of the
// box's height from its top), kLowMarkShortest to kLowMarkLongest of the
// height long, its rows a strip at most kLowMarkThickest of the height
// thick ending no more than kLowMarkBelow of it under the box (the next
// line's tops are further down); such a run is taken into the box. Low
// ink whose rows hold ink in kLowMarkRuleShare of the box's own columns or
// more is a rule under the line, not an underscore. Underscores under the
// box's own glyphs are taken in the same way: a strip of ink in its columns
// in the rows right under it (ending no more than kLowMarkBelow of its
// height under it, with a free row after it), that no other box holds and
// that is no rule, brings the box's bottom a row beyond it (no further than
// the next box below begins); ink there in kLowStripShare of the box's
// columns or more is the edge of a frame around it (a check box's) or a
// rule, not underscores between its glyphs. Boxes of one line that
// then meet, or come within kLowMarkJoin of the lower one's height of each
// other (an underscore's end and a closing quote), are one box, so that the
// line is read whole.
constexpr double kLowMarkReach = 0.5;
constexpr double kLowMarkTop = 0.6;
constexpr double kLowMarkBelow = 0.15;
constexpr double kLowMarkShortest = 0.4;
constexpr double kLowMarkLongest = 4.0;
constexpr double kLowMarkThickest = 0.2;
constexpr double kLowMarkJoin = 0.25;
constexpr double kLowMarkRuleShare = 0.9;
constexpr double kLowStripShare = 0.6;
std::vector<TextBox> TakeInLowMarks(const std::vector<TextBox>& boxes, const ColourImage& picture);

// Parts of one line the network leaves apart. Marks between two marked
// words of code score as no text (measured: a C page's `if (*p == ' ' ||
// *p == '\t')` came out without `' ' ||`, and a Python page's `==` of
// `if __name__ == "__main__":` was left out), and a lone quote beside a
// word is boxed alone and read as `1` or `T`. Two neighbouring boxes of one
// line are one box where, first,
// - one is at most kShortMarkShare of the other's height tall, or a
//   candidate mark (MissedMarks), and they are within kLowMarkJoin of the
//   taller one's height of each other: a quote or a comma the network boxed
//   alone belongs to the word it touches (joined first, so that a quote
//   between two words goes with the one it touches); then
// - neither is a candidate, there is ink between them that no box holds, at
//   least kUnmarkedInkLeast of the taller one's height in pixels, and they
//   are at most kUnmarkedGapWidest of that height apart (a log line's
//   `/2026/01/`, left unmarked between `/srv/invoices` and a file's name,
//   is five heights of it wide); unless some of that
//   ink lies just above or below the two boxes' rows (a table's rule, a
//   frame, an icon taller than the line), or is one upright line, at most
//   kUnmarkedLineWidest columns wide, that runs straight up for
//   kUnmarkedUpright of their rows or more (the edge of a field framing the
//   second word): none of them is text of the line.
constexpr double kUnmarkedGapWidest = 6.0;
constexpr double kUnmarkedInkLeast = 0.25;
constexpr double kUnmarkedUpright = 0.7;
constexpr int kUnmarkedLineWidest = 3;
constexpr double kShortMarkShare = 0.6;
std::vector<TextBox> JoinUnmarkedInk(const std::vector<TextBox>& boxes, const ColourImage& picture);

// Marks the network left unmarked: a line of one or two narrow characters (a
// closing brace in code, a lone digit) scores too little in the probability
// map to be a text core, and at a low detection scale a short word between two
// marked ones may go unmarked (measured: "ever" of "with every season",
// lowercase, 0.5 of the text's height tall). Ink that no box comes within
// kMarkClearance pixels of (judged against the page's background, and on a
// bar filled across the page, such as a status bar, against the bar's fill:
// rows on end, more than kMarkLeast of the text's height, where more than
// half of each row has one colour apart from the page's background; a
// cluster there that reaches the bar's first or last row is none),
// clustered by cells of kInkCell pixels joined where they touch, whose
// cluster is kMarkLeast to kMarkMost of the text's height tall and at most
// kMarkWidest of it wide, and whose extent holds no part of a box (the edges of a button around its label are no mark), is a candidate: a
// box around it, grown by kMarkSideMargin of the text's height left and right
// and by kMarkUprightMargin above and below (measured on a lone closing brace:
// with more room above and below, the model reads it as a 1); it keeps nothing
// of a box it reaches into. A candidate's text counts only when it is read
// with a mean score of at least kMarkConfidence (a lone brace of a code page
// scores 0.53, the 1 it was read as with more room 0.39). textHeight is the
// picture's text height (EstimateTextHeight); none below 4.
constexpr int kMarkClearance = 2;
constexpr double kMarkLeast = 0.45;
constexpr double kMarkMost = 1.6;
constexpr double kMarkWidest = 4.0;
constexpr double kMarkSideMargin = 0.5;
constexpr double kMarkUprightMargin = 0.2;
constexpr float kMarkConfidence = 0.5f;
std::vector<TextBox> MissedMarks(const ColourImage& picture, Bgr background, const std::vector<TextBox>& boxes,
                                 int textHeight);
