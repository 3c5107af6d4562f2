#pragma once
// The recogniser's text side: the clean-up of what the recognition model
// reads. Conversions between code pages are platform/Text.h.
#include <string>
#include <vector>

#include "ocr/OcrImage.h"

// True for the ideographs, kana, CJK punctuation and full-width forms, where
// no space separates neighbours. Takes a code point, not a UTF-16 unit.
bool IsCjkCodePoint(unsigned codePoint);

// True for ASCII letters and digits.
bool IsLatinOrDigit(unsigned codePoint);

// A recognised character and where it stands in its crop (the centre of its
// run of model steps, in the crop's pixels).
struct PlacedChar {
  std::wstring text;
  double centre = 0;
};

// The model reads Latin words run together. A space goes in between two
// characters where the crop has a stretch of ink-free columns between their
// centres at least this share of the text's height wide: kWordGapRatio
// between letters, or a letter and a digit; kSignGapRatio between two digits
// (tabular digits leave a narrow one in a wide margin); kCjkGapRatio between a letter or digit and an
// ideograph (whose own margins are wider); kSignGapRatio where an ASCII sign
// stands next to a letter, digit or sign (signs are narrow glyphs with wide
// margins); kIdeographGapRatio between two ideographs (set apart on purpose,
// as menu items and table cells are); never next to CJK punctuation. Spaces
// the model wrote itself stay where neither neighbour is CJK.
constexpr double kWordGapRatio = 0.3;
constexpr double kCjkGapRatio = 0.33;
constexpr double kSignGapRatio = 0.6;
constexpr double kIdeographGapRatio = 0.4;
std::wstring JoinWithWordSpaces(const std::vector<PlacedChar>& chars, const InkProfile& ink);

// Underscores side by side are one unbroken line (`__name__`), which the
// model reads as a single `_`. Each `_` of chars (in their order along the
// crop) stands on a run of low columns, whose ink all lies below
// kUnderscoreLow of the ink's band from its top, within half an underscore's
// width of its centre; the run holds as many underscores as their width
// fits in it (rounded), and never fewer than the model read over it. The
// width is the line's own: the mean distance between neighbouring glyphs
// other than underscores (at least kUnderscoreLeastSteps pairs; the model
// places each to a step of its output, so one distance alone is off by up
// to half an advance; a pair more than kPairFarthest times the median
// apart stands across glyphs the model left unread and is passed over).
// That is the advance, and in monospaced text an
// underscore fills it; the text is proportional where pairs with a narrow
// glyph (i, l, t, f, r, signs) stand less than kNarrowPairShare as far
// apart as the others, and there an underscore is at most kUnderscoreWidth
// of the band's height (half the font's size, narrower than most letters).
// Under kUnderscoreLeastWidth of the band, or with too few pairs, the
// characters stay as read.
constexpr double kUnderscoreLow = 0.6;
constexpr size_t kUnderscoreLeastSteps = 3;
constexpr double kPairFarthest = 1.6;
constexpr double kNarrowPairShare = 0.8;
constexpr double kUnderscoreWidth = 0.55;
constexpr double kUnderscoreLeastWidth = 0.25;
std::vector<PlacedChar> CountUnderscores(const std::vector<PlacedChar>& chars, const InkProfile& ink);

// The model reads the straight single quotes of a monospaced face as curly
// now and then (a log line's `status <> 'Paid'` read `<> ‘Paid’`, the same
// line's twin read straight). In a line whose glyphs stand an advance apart
// alike (monospaced: pairs with a narrow glyph, i, l, t, r or a sign, as far
// apart as the others, at least kNarrowPairShare), a pair of curly single
// quotes around Latin text is straight. In proportional text, where prose
// has ‘x’, and where the face is not told (too few pairs, or none of narrow
// glyphs), they stay.
std::vector<PlacedChar> StraightenMonospacedQuotes(const std::vector<PlacedChar>& chars);

// An underscore the model read as nothing (`2026_01_07_0941` read
// `2026010709 41`): a run of ink columns that no character's centre is
// nearest to, between two that are read, whose ink all lies below
// kUnderscoreLow of the band, at most kUnreadUnderscoreThickest of it
// thick and at least kUnderscoreLeastWidth of it wide, is one (before
// CountUnderscores, which counts how many it holds).
constexpr double kUnreadUnderscoreThickest = 0.2;
std::vector<PlacedChar> ReadUnreadUnderscores(const std::vector<PlacedChar>& chars, const InkProfile& ink);

// Like narrow signs set close side by side (`...`, `))`) leave the model's
// output no step between them, and it reads fewer of them (`seconds..`,
// `orders.csv")`). Each run of one sign of kTwinSigns read is counted again
// on the runs of ink columns between the glyphs of the characters read on
// either side of it (each the run nearest its centre; the crop's start or
// end where there is none). Runs at either end of that stretch that are not
// of the sign's shape are passed over (the second stroke of a `"` before
// it), the shape being a dot or a comma (its top below kUnderscoreLow of
// the band) or an upright stroke (at least kTwinUpright of the band tall),
// at most kTwinWidest of the band wide. The runs left must all be of the
// shape and alike (width, top and bottom within kTwinLikeness of the ink's
// band, or a pixel), and unlike the glyphs of the characters on either side
// (beside a glyph alike too, whose glyph is whose is unclear), which are no
// CJK (an ideograph parts into several runs, and the one nearest its centre
// says nothing of where it ends). Where they are more than were read, each
// is one; never fewer than the model read. Letters and digits are left as
// read: the model places them up to half an advance off, and in
// proportional text a neighbour's centre falls on the next glyph as often
// as not (`for a while` counted `for a a while`).
constexpr wchar_t kTwinSigns[] = L".,()[]|!";
constexpr double kTwinLikeness = 0.12;
constexpr double kTwinUpright = 0.6;
constexpr double kTwinWidest = 0.35;
std::vector<PlacedChar> CountTwinSigns(const std::vector<PlacedChar>& chars, const InkProfile& ink);

// A full-width sign (the look-alikes of MapLookAlikes: ：，；（）。 ...)
// takes the whole width of an ideograph, its ink in a part of it; the model
// reads the ASCII sign beside an ideograph as the full-width one (`空格:4`
// read `空格：4`, `报告 (WS` read `报告（WS`). Where the sign's run of ink
// columns and the ink-free columns on either side of it, up to the glyphs
// before and after it, are narrower than kFullWidthLeast of the ink's band,
// it is the ASCII sign (measured on the pages: an ASCII colon 0.50, an
// ASCII bracket after a space 0.59, full-width signs 0.88 and more). A sign
// at either end of the crop, or with no run of its own near its centre,
// stays as read.
constexpr double kFullWidthLeast = 0.7;
std::vector<PlacedChar> NarrowFullWidthSigns(const std::vector<PlacedChar>& chars, const InkProfile& ink);

// The recognition model has no key for the euro and copyright signs: it
// reads € as nothing, a glyph with no character on it (`€12.50` read
// `12.50`), and © as nothing or a circle ○. A run of ink columns that no
// character's centre is nearest to, or that is read as ○, at least
// kUnkeyedLeastHeight of the band tall, is a © where a year (19xx, 20xx)
// is read right after it, across at most a space, and IsCopyrightSign
// finds it drawn so; one read as nothing is a € next to a digit (the glyph
// a digit is read on comes right after it, or right before it across at
// most a space: `12,50 €`), drawn as IsEuroSign finds.
constexpr double kUnkeyedLeastHeight = 0.6;
std::vector<PlacedChar> ReadUnkeyedSigns(const std::vector<PlacedChar>& chars, const InkProfile& ink);

// Whether the ink of columns [from, to) and rows [top, bottom] of a crop
// (ink.pixels) is a euro sign: a C open to the right with two bars across
// its left side. At least kEuroLeastRows rows, kEuroNarrowest to
// kEuroWidest of its height wide. Along its middle rows (from kEuroMiddle
// to 1 - kEuroMiddle of its height) the curve's left edge stands at the
// median of the rows' first ink; exactly two bars there: rows on end whose
// first ink lies at least a column left of the curve and runs on for
// kEuroBarLeast of the width. Between the bars the ink ends by
// kEuroOpenMost of the width (the C is open); its first and last rows start
// right of the curve's edge (it is round, unlike the stem of ₽ or ¥); and
// its top and bottom kEuroArmRows of rows reach kEuroArmLeast of the width
// (the C's arms). Measured on € drawn by ten faces at 9 to 28 pixels: 66
// of 72 by the eight regular faces from 12 pixels on, few smaller or bold
// (their bars run into the curve); and on the same faces' £ ¥ $ C G ( [ {
// e ε Є @ & © ₽ ₹ 0 O Q S B 6 8, none.
constexpr int kEuroLeastRows = 6;
constexpr double kEuroNarrowest = 0.5;
constexpr double kEuroWidest = 1.1;
constexpr double kEuroMiddle = 0.2;
constexpr double kEuroBarLeast = 0.45;
constexpr double kEuroOpenMost = 0.5;
constexpr double kEuroArmRows = 0.2;
constexpr double kEuroArmLeast = 0.7;
bool IsEuroSign(const InkProfile& ink, int from, int to, int top, int bottom);

// Whether the ink of columns [from, to) and rows [top, bottom] of a crop
// is a copyright sign: a ring with a letter inside. At least kEuroLeastRows
// rows, kCopyrightNarrowest to kCopyrightWidest of its height wide; its
// first and last rows one run clear of kCopyrightCorner of the width at
// either corner (round); and at least kCopyrightLeastCrossed rows between
// with three runs or more, from the first column or the second to the
// last or the one before (the ring's sides and the letter between). Small
// text breaks the ring here and there (10 pixels: two rows crossed so).
constexpr double kCopyrightNarrowest = 0.75;
constexpr double kCopyrightWidest = 1.3;
constexpr double kCopyrightCorner = 0.15;
constexpr int kCopyrightLeastCrossed = 2;
bool IsCopyrightSign(const InkProfile& ink, int from, int to, int top, int bottom);

// Letters whose capital is their small letter drawn larger (c, o, s, v, w,
// x, z) are read in the wrong case where nothing else tells it (`offline`
// for Offline, `off` for Off); their height does. The crop's glyphs
// are its runs of ink columns, each as high as its highest ink; where there
// are as many glyphs as characters other than spaces (the model places a
// character only to a step of its output, up to half an advance off, so
// they are matched by their order), the line's capital height is the
// median top of its capitals, digits and letters with an ascender, and its
// small height that of a, e, m, n, r and u. Where the two stand at least
// kCaseLeastRise of the crop's height apart, a look-alike letter that
// starts a word and whose top lies within kCaseDecisive of that rise from
// the capital height is a capital, and from the small height a small
// letter. Inside a word the case is the word's own (macOS), and a line
// with ideographs (which part into several runs) is not matched: there the
// characters stay as read.
constexpr double kCaseLeastRise = 0.08;
constexpr double kCaseDecisive = 0.4;
std::vector<PlacedChar> SettleCaseByHeight(const std::vector<PlacedChar>& chars, const InkProfile& ink);

// The model reads some ASCII signs as their Chinese or full-width look-alikes
// ("|" as "丨", "," as "，", '"' as "”", ...). Each is put back where its
// neighbours in its cell (spaces skipped; a sign alone in its cell takes the
// neighbouring cells of its row, the line's cells being separated by tabs)
// are Latin: no CJK character on either side and an ASCII one on at least
// one. Between Chinese characters full-width punctuation stays. Letters of
// other scripts that stand for an ASCII character (θ for a zero drawn with a
// bar in it) are put back the same way, and a full-width sign that stands
// alone. Then O and 0, l and 1 are settled by their word: INF0 is INFO, 2O26
// is 2026, e71bod4 is e71b0d4, 0rders is Orders; and a small letter that
// looks like its capital starts a word of capitals as one: wHERE is WHERE.
// A pair of single quotes read one curly and one straight is straight
// ('Paid', read ‘Paid').
// Words read with a look-alike ideograph that are no words are mended
// (自已 is 自己), and the backslash after a drive's colon the model left
// out goes back (D:Downloads is D:\Downloads).
std::wstring MapLookAlikes(const std::wstring& line);

// Punctuation settled by the block (a paragraph, a list) its lines stand
// in, after MapLookAlikes. A straight quote that closes a “ is ”, and one
// that opens a ” is “: the model reads a quote after Latin ("“设置"页面"),
// across a line's end or at a line's start as the straight one, and no
// text pairs the two. 丶 (a radical, not a sign) between ideographs is the
// enumeration comma 、 it was read for, and the spaces beside it go. In a
// Chinese block, a comma or semicolon with an ideograph right after it is
// the full-width one ("提高了40%，网页版"), and so is one at a line's end
// as the full stop below is. In a Chinese block (more
// ideographs than Latin words), a full stop after a Latin word, a number
// or a percentage at a line's end is the ideographic full stop the model
// read as its Latin look-alike ("office@example.com。"), where the line has
// ideographs or the line before ran on with one ("当前版本为" / "3.2.1。").
void SettleBlockPunctuation(std::vector<std::wstring>* lines);
