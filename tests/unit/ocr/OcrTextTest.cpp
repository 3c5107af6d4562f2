// The recogniser's text side: spaces put back between the characters the
// model reads run together, and ASCII signs put back for their look-alikes.
#include "ocr/OcrText.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

// ------------------------------------------------- IsCjkCodePoint, IsLatinOrDigit

struct CodePointCase {
  unsigned codePoint;
  bool expected;
  const char* what;
};

TEST(IsCjkCodePoint, IdeographsKanaCjkPunctuationAndFullWidthForms) {
  const CodePointCase rows[] = {
      {0x4E00, true, "first unified ideograph"},
      {0x9FFF, true, "last unified ideograph"},
      {0x3400, true, "extension A"},
      {0x20000, true, "extension B, beyond the basic plane"},
      {0xF900, true, "compatibility ideograph"},
      {0x2E80, true, "radical"},
      {0x3000, true, "ideographic space"},
      {0x3002, true, "ideographic full stop"},
      {0x30AB, true, "katakana"},
      {0x3042, true, "hiragana"},
      {0xFF0C, true, "full-width comma"},
      {0xFF21, true, "full-width letter A"},
      {'A', false, "ASCII letter"},
      {',', false, "ASCII comma"},
      {0x00E9, false, "Latin-1 letter"},
      {0x201C, false, "curly quote"},
      {0x2E7F, false, "just below the radicals"},
      {0xAC00, false, "Hangul keeps its spaces"},
  };
  for (const CodePointCase& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(IsCjkCodePoint(row.codePoint), row.expected) << std::hex << row.codePoint;
  }
}

TEST(IsLatinOrDigit, AsciiLettersAndDigitsOnly) {
  const CodePointCase rows[] = {
      {'0', true, "0"},         {'9', true, "9"},          {'a', true, "a"},           {'z', true, "z"},
      {'A', true, "A"},         {'Z', true, "Z"},          {'/', false, "/ before 0"}, {':', false, ": after 9"},
      {'@', false, "@ before A"}, {'[', false, "[ after Z"}, {'`', false, "` before a"}, {'{', false, "{ after z"},
      {' ', false, "space"},    {0x00E9, false, "e acute"}, {0xFF21, false, "full-width A"},
      {0x4E00, false, "ideograph"},
  };
  for (const CodePointCase& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(IsLatinOrDigit(row.codePoint), row.expected);
  }
}

// -------------------------------------------------------- JoinWithWordSpaces

// A character the model read and the columns its glyph covers in the crop,
// [left, right); its centre is the middle of them. A space the model wrote
// has left == right and no ink.
struct Glyph {
  std::wstring text;
  int left;
  int right;
};

struct JoinCase {
  const char* name;
  int height;  // the text's height in the crop
  std::vector<Glyph> glyphs;
  std::wstring expected;
  // A stray mark, [inkLeft, inkRight), besides the glyphs (none when equal).
  int inkLeft = 0;
  int inkRight = 0;
};

// The crops below are of text 20 pixels tall, so a space needs a gap of at
// least 6 columns between letters, or a letter and a digit (kWordGapRatio
// 0.3), 6.6 between
// a letter and an ideograph (kCjkGapRatio 0.33), 8 between ideographs
// (kIdeographGapRatio 0.4) and 12 next to an ASCII sign or between digits
// (kSignGapRatio 0.6). Glyphs are 10 columns wide; the rows that give no space sit one
// column short of their own threshold but at or above every lower one.
const JoinCase kJoinCases[] = {
    {"LettersWideGap", 20, {{L"a", 0, 10}, {L"b", 16, 26}}, L"a b"},
    {"LettersNarrowGap", 20, {{L"a", 0, 10}, {L"b", 15, 25}}, L"ab"},
    {"LettersTouching", 20, {{L"a", 0, 10}, {L"b", 10, 20}}, L"ab"},
    // Tabular digits: a narrow "1" leaves a wide margin, so digits need a
    // sign's gap.
    {"DigitsAtTheWordRatioOnly", 20, {{L"1", 0, 10}, {L"1", 21, 31}}, L"11"},
    {"DigitsAtTheSignRatio", 20, {{L"1", 0, 10}, {L"2", 22, 32}}, L"1 2"},
    {"LetterDigitWideGap", 20, {{L"x", 0, 10}, {L"2", 16, 26}}, L"x 2"},
    {"LetterIdeographAtTheWordRatioOnly", 20, {{L"a", 0, 10}, {L"中", 16, 26}}, L"a中"},
    {"LetterIdeographAtTheCjkRatio", 20, {{L"a", 0, 10}, {L"中", 17, 27}}, L"a 中"},
    {"IdeographLetterAtTheWordRatioOnly", 20, {{L"中", 0, 10}, {L"a", 16, 26}}, L"中a"},
    {"IdeographLetterAtTheCjkRatio", 20, {{L"中", 0, 10}, {L"a", 17, 27}}, L"中 a"},
    {"IdeographsAtTheCjkRatioOnly", 20, {{L"中", 0, 10}, {L"文", 17, 27}}, L"中文"},
    {"IdeographsAtTheIdeographRatio", 20, {{L"中", 0, 10}, {L"文", 18, 28}}, L"中 文"},
    {"SignAfterLetterAtTheIdeographRatioOnly", 20, {{L"a", 0, 10}, {L"+", 21, 31}}, L"a+"},
    {"SignAfterLetterAtTheSignRatio", 20, {{L"a", 0, 10}, {L"+", 22, 32}}, L"a +"},
    {"DigitAfterSignAtTheSignRatio", 20, {{L"=", 0, 10}, {L"1", 22, 32}}, L"= 1"},
    {"DigitAfterSignBelowTheSignRatio", 20, {{L"=", 0, 10}, {L"1", 21, 31}}, L"=1"},
    {"SignsAtTheSignRatio", 20, {{L"-", 0, 10}, {L">", 22, 32}}, L"- >"},
    {"CjkPunctuationAfterIdeograph", 20, {{L"中", 0, 10}, {L"，", 40, 50}}, L"中，"},
    {"CjkPunctuationAfterLetter", 20, {{L"a", 0, 10}, {L"。", 40, 50}}, L"a。"},
    {"LetterAfterCjkPunctuation", 20, {{L"：", 0, 10}, {L"a", 40, 50}}, L"：a"},
    {"IdeographAfterCjkPunctuation", 20, {{L"，", 0, 10}, {L"中", 40, 50}}, L"，中"},
    {"GapCountsOnlyBetweenItsTwoCharacters",
     20,
     {{L"a", 0, 10}, {L"b", 16, 26}, {L"c", 28, 38}, {L"d", 44, 54}},
     L"a bc d"},
    {"WidestGapCountsNotTheirSum",
     20,
     {{L"a", 0, 10}, {L"b", 21, 31}},
     L"ab",
     15,
     16},  // gaps of 5 either side of a stray mark: 10 blank columns, none 6 wide
    {"TallerTextNeedsAWiderGap", 40, {{L"a", 0, 10}, {L"b", 21, 31}}, L"ab"},
    {"ModelSpaceBetweenLettersStays", 20, {{L"a", 0, 10}, {L" ", 10, 10}, {L"b", 10, 20}}, L"a b"},
    {"ModelSpaceBeforeSignStays", 20, {{L"a", 0, 10}, {L" ", 10, 10}, {L"+", 10, 20}}, L"a +"},
    {"ModelSpaceBetweenIdeographsGoes", 20, {{L"中", 0, 10}, {L" ", 10, 10}, {L"文", 10, 20}}, L"中文"},
    {"ModelSpaceBeforeIdeographGoes", 20, {{L"a", 0, 10}, {L" ", 10, 10}, {L"中", 10, 20}}, L"a中"},
    {"ModelSpaceAfterIdeographGoes", 20, {{L"中", 0, 10}, {L" ", 10, 10}, {L"a", 10, 20}}, L"中a"},
    {"ModelSpaceBeforeCjkPunctuationGoes", 20, {{L"a", 0, 10}, {L" ", 10, 10}, {L"，", 10, 20}}, L"a，"},
    {"ModelSpaceAndWideGapGiveOneSpace", 20, {{L"a", 0, 10}, {L" ", 13, 13}, {L"b", 16, 26}}, L"a b"},
    {"IdeographBeyondTheBasicPlaneAtTheCjkRatio", 20, {{L"a", 0, 10}, {L"\xD84C\xDDC9", 17, 27}}, L"a \xD84C\xDDC9"},
    {"ModelSpaceBeforeAnIdeographBeyondTheBasicPlaneGoes",
     20,
     {{L"中", 0, 10}, {L" ", 10, 10}, {L"\xD84C\xDDC9", 10, 20}},
     L"中\xD84C\xDDC9"},
    {"Empty", 20, {}, L""},
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

class JoinWithWordSpacesRows : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinWithWordSpacesRows, PutsSpacesWhereTheCropHasGaps) {
  const JoinCase& c = GetParam();
  InkProfile ink;
  ink.height = c.height;
  int width = 0;
  for (const Glyph& g : c.glyphs) width = std::max(width, g.right + 2);
  width = std::max(width, c.inkRight + 2);
  ink.columns.assign(static_cast<size_t>(width), false);
  ink.rows.assign(static_cast<size_t>(c.height), true);
  std::vector<PlacedChar> chars;
  for (const Glyph& g : c.glyphs) {
    for (int x = g.left; x < g.right; ++x) ink.columns[static_cast<size_t>(x)] = true;
    chars.push_back({g.text, (g.left + g.right) / 2.0});
  }
  for (int x = c.inkLeft; x < c.inkRight; ++x) ink.columns[static_cast<size_t>(x)] = true;
  EXPECT_EQ(JoinWithWordSpaces(chars, ink), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Crops, JoinWithWordSpacesRows, ::testing::ValuesIn(kJoinCases),
                         [](const ::testing::TestParamInfo<JoinCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------- CountUnderscores

// A crop of one line drawn as segments left to right: a letter's ink lies
// in rows 2..15 and one column in from either side of its segment, an
// underscore's fills its segment in rows 18..19 (the ink's band is rows
// 2..19, 18 tall: an underscore is at most 9.9 columns wide where the text
// is proportional), a space has none.
struct Segment {
  wchar_t text;
  int width;
};

struct UnderscoreCase {
  const char* name;
  std::vector<Segment> line;
  // What the model read: each character and its centre.
  std::vector<PlacedChar> read;
  std::wstring expected;
};

InkProfile LineInk(const std::vector<Segment>& line) {
  InkProfile ink;
  ink.height = 18;
  ink.rows.assign(20, false);
  for (int y = 2; y < 20; ++y) ink.rows[static_cast<size_t>(y)] = true;
  int x = 0;
  for (const Segment& s : line) {
    for (int c = x; c < x + s.width; ++c) {
      const bool letterInk = s.text != L'_' && s.text != L' ' && c > x && c < x + s.width - 1;
      ink.columns.push_back(s.text == L'_' || letterInk);
      ink.columnTop.push_back(s.text == L'_' ? 18 : letterInk ? 2 : -1);
      ink.columnBottom.push_back(s.text == L'_' ? 19 : letterInk ? 15 : -1);
    }
    x += s.width;
  }
  return ink;
}

std::wstring TextOf(const std::vector<PlacedChar>& chars) {
  std::wstring text;
  for (const PlacedChar& c : chars) text += c.text;
  return text;
}

const UnderscoreCase kUnderscoreCases[] = {
    // Monospaced, 10 columns to a character: the advance is the underscore.
    {"MonospacedPairReadAsOne",
     {{L'a', 10}, {L'b', 10}, {L'c', 10}, {L'd', 10}, {L'_', 10}, {L'_', 10}, {L'e', 10}, {L'f', 10}},
     {{L"a", 5}, {L"b", 15}, {L"c", 25}, {L"d", 35}, {L"_", 50}, {L"e", 65}, {L"f", 75}},
     L"abcd__ef"},
    {"MonospacedSingleStaysOne",
     {{L'a', 10}, {L'b', 10}, {L'c', 10}, {L'd', 10}, {L'_', 10}, {L'e', 10}, {L'f', 10}},
     {{L"a", 5}, {L"b", 15}, {L"c", 25}, {L"d", 35}, {L"_", 45}, {L"e", 55}, {L"f", 65}},
     L"abcd_ef"},
    {"MonospacedThreeReadAsOne",
     {{L'a', 10}, {L'b', 10}, {L'c', 10}, {L'd', 10}, {L'_', 10}, {L'_', 10}, {L'_', 10}, {L'e', 10}},
     {{L"a", 5}, {L"b", 15}, {L"c", 25}, {L"d", 35}, {L"_", 55}, {L"e", 75}},
     L"abcd___e"},
    // Monospaced, 13 columns to a character, as the model places them: a
    // step of its output off either way, so neighbours stand 10 or 16 apart.
    {"MonospacedPairAmongUnevenPlaces",
     {{L'i', 13}, {L'f', 13}, {L'_', 13}, {L'_', 13}, {L'n', 13}, {L'a', 13}, {L'm', 13}, {L'e', 13}},
     {{L"i", 5}, {L"f", 21}, {L"_", 39}, {L"n", 56}, {L"a", 66}, {L"m", 82}, {L"e", 92}},
     L"if__name"},
    // A pair across glyphs the model left unread (`"__main__"` read
    // `"main"`) says nothing of the advance.
    {"MonospacedBesideAGapLeftUnread",
     {{L'i', 13}, {L'f', 13}, {L'_', 13}, {L'_', 13}, {L'n', 13}, {L'a', 13}, {L'm', 13}, {L'e', 13}, {L'_', 13},
      {L'_', 13}, {L'x', 13}, {L'"', 13}},
     {{L"i", 6.5}, {L"f", 19.5}, {L"_", 39}, {L"n", 58.5}, {L"a", 71.5}, {L"m", 84.5}, {L"e", 97.5}, {L"\"", 149.5}},
     L"if__name\""},
    {"BothReadStayTwo",
     {{L'a', 10}, {L'b', 10}, {L'c', 10}, {L'd', 10}, {L'_', 10}, {L'_', 10}, {L'e', 10}, {L'f', 10}},
     {{L"a", 5}, {L"b", 15}, {L"c", 25}, {L"d", 35}, {L"_", 45}, {L"_", 55}, {L"e", 65}, {L"f", 75}},
     L"abcd__ef"},
    // Proportional: letters 6 to 16 columns apart (i and f, r and o closer
    // than the rest), underscores 9 wide (half the font's size), narrower
    // than the mean advance.
    {"ProportionalPairReadAsOne",
     {{L'i', 6}, {L'f', 7}, {L' ', 5}, {L'_', 9}, {L'_', 9}, {L'n', 11}, {L'a', 11}, {L'm', 16}, {L'e', 11},
      {L'_', 9}, {L'_', 9}},
     {{L"i", 3}, {L"f", 9.5}, {L"_", 27}, {L"n", 41.5}, {L"a", 52.5}, {L"m", 66}, {L"e", 79.5}, {L"_", 94}},
     L"if__name__"},
    {"ProportionalSingleStaysOne",
     {{L'm', 16}, {L'a', 11}, {L'x', 11}, {L'_', 9}, {L'r', 8}, {L'o', 11}, {L'w', 15}},
     {{L"m", 8}, {L"a", 21.5}, {L"x", 32.5}, {L"_", 42.5}, {L"r", 51}, {L"o", 60.5}, {L"w", 73.5}},
     L"max_row"},
    // Nothing to measure by: too few pairs of glyphs, or no low ink under
    // the underscore read.
    {"TooFewGlyphsToMeasure",
     {{L'_', 10}, {L'_', 10}, {L'a', 10}, {L'_', 10}, {L'_', 10}},
     {{L"_", 10}, {L"a", 25}, {L"_", 40}},
     L"_a_"},
    {"NoLowInkUnderIt",
     {{L'a', 10}, {L'b', 10}, {L'c', 10}, {L'd', 10}, {L'e', 10}},
     {{L"a", 5}, {L"b", 15}, {L"c", 25}, {L"_", 35}, {L"e", 45}},
     L"abc_e"},
};

void PrintTo(const UnderscoreCase& c, std::ostream* os) { *os << c.name; }

class CountUnderscoresRows : public ::testing::TestWithParam<UnderscoreCase> {};

TEST_P(CountUnderscoresRows, CountsTheUnderscoresOfEachRunOfLowInk) {
  const UnderscoreCase& c = GetParam();
  const std::vector<PlacedChar> counted = CountUnderscores(c.read, LineInk(c.line));
  EXPECT_EQ(TextOf(counted), c.expected);
  // In their order along the crop, so the spaces between words still fall
  // where they did.
  for (size_t i = 1; i < counted.size(); ++i) EXPECT_LT(counted[i - 1].centre, counted[i].centre) << i;
}

INSTANTIATE_TEST_SUITE_P(Lines, CountUnderscoresRows, ::testing::ValuesIn(kUnderscoreCases),
                         [](const ::testing::TestParamInfo<UnderscoreCase>& info) {
                           return std::string(info.param.name);
                         });

// ------------------------------------------------ StraightenMonospacedQuotes

// A line as the model places it: each character `wide` columns on from the
// one before, or `narrow` where it is a narrow glyph (i, l, t, r, signs),
// its centre in the middle of its own columns.
std::vector<PlacedChar> PlacedAlong(const std::wstring& text, double wide, double narrow) {
  std::vector<PlacedChar> chars;
  double x = 0;
  for (wchar_t c : text) {
    const double step = std::wstring(L"ijlrtfI1.,:;'!|").find(c) != std::wstring::npos ? narrow : wide;
    chars.push_back({std::wstring(1, c), x + step / 2});
    x += step;
  }
  return chars;
}

struct QuoteCase {
  const char* name;
  const wchar_t* text;
  double wide, narrow;
  const wchar_t* expected;
};

const QuoteCase kQuoteCases[] = {
    {"MonospacedPairIsStraight", L"status <> \u2018Paid\u2019 ORDER", 10, 10, L"status <> 'Paid' ORDER"},
    {"ProportionalPairStays", L"status <> \u2018Paid\u2019 ORDER", 10, 5, L"status <> \u2018Paid\u2019 ORDER"},
    {"NoNarrowGlyphsTellNoFace", L"WHERE \u2018PAD\u2019 NOW", 10, 10, L"WHERE \u2018PAD\u2019 NOW"},
    {"TooFewGlyphsToTell", L"\u2018a\u2019", 10, 10, L"\u2018a\u2019"},
    {"ClosingBeforeOpeningStays", L"status \u2019Paid\u2018 later", 10, 10, L"status \u2019Paid\u2018 later"},
    {"IdeographsBetweenStay", L"title \u2018\u8BBE\u7F6E\u2019 list", 10, 10,
     L"title \u2018\u8BBE\u7F6E\u2019 list"},
    {"AMixedPairIsLeftToTheTextRules", L"status \u2018Paid' list", 10, 10, L"status \u2018Paid' list"},
};

void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

class StraightenMonospacedQuotesRows : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(StraightenMonospacedQuotesRows, CurlyPairsOfAMonospacedLineAreStraight) {
  const QuoteCase& c = GetParam();
  const std::vector<PlacedChar> read = PlacedAlong(c.text, c.wide, c.narrow);
  const std::vector<PlacedChar> settled = StraightenMonospacedQuotes(read);
  EXPECT_EQ(TextOf(settled), c.expected);
  ASSERT_EQ(settled.size(), read.size());
  for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(settled[i].centre, read[i].centre) << i;
}

INSTANTIATE_TEST_SUITE_P(Lines, StraightenMonospacedQuotesRows, ::testing::ValuesIn(kQuoteCases),
                         [](const ::testing::TestParamInfo<QuoteCase>& info) {
                           return std::string(info.param.name);
                         });

// ------------------------------------------------------------ CountTwinSigns

// A crop of one line drawn as glyphs left to right, each with a free column
// on either side of its ink; the ink's band is rows 2..18 (17 tall). A
// letter's ink lies in rows 5..15, a dot's in 13..15, a bracket's or a
// bar's in 2..18, a stroke of a double quote in 2..6; a space has none.
InkProfile TwinLineInk(const std::vector<Segment>& line) {
  InkProfile ink;
  ink.height = 17;
  ink.rows.assign(20, false);
  for (int y = 2; y <= 18; ++y) ink.rows[static_cast<size_t>(y)] = true;
  int x = 0;
  for (const Segment& s : line) {
    int top = 5, bottom = 15;
    if (s.text == L'.') top = 13;
    if (std::wstring(L"()[]|").find(s.text) != std::wstring::npos) top = 2, bottom = 18;
    if (s.text == L'"') top = 2, bottom = 6;
    for (int c = x; c < x + s.width; ++c) {
      const bool inked = s.text != L' ' && c > x && c < x + s.width - 1;
      ink.columns.push_back(inked);
      ink.columnTop.push_back(inked ? top : -1);
      ink.columnBottom.push_back(inked ? bottom : -1);
    }
    x += s.width;
  }
  return ink;
}

struct TwinCase {
  const char* name;
  std::vector<Segment> line;
  std::vector<PlacedChar> read;
  std::wstring expected;
};

const TwinCase kTwinCases[] = {
    {"EllipsisReadAsTwoDots",
     {{L's', 8}, {L'.', 4}, {L'.', 4}, {L'.', 4}},
     {{L"s", 4}, {L".", 10}, {L".", 14}},
     L"s..."},
    // The second stroke of the quote before them is passed over.
    {"ClosingBracketsReadAsOne",
     {{L'v', 8}, {L'"', 3}, {L'"', 3}, {L')', 5}, {L')', 5}},
     {{L"v", 4}, {L"\"", 11}, {L")", 17}},
     L"v\"))"},
    {"DotsBeforeAWordAcrossASpace",
     {{L'a', 8}, {L'.', 4}, {L'.', 4}, {L'.', 4}, {L' ', 6}, {L'b', 8}},
     {{L"a", 4}, {L".", 12}, {L" ", 20}, {L"b", 30}},
     L"a... b"},
    // Letters and digits are placed too far off to tell whose glyph is
    // whose: they stay as read.
    {"LettersStayAsRead",
     {{L'/', 6}, {L'w', 9}, {L'w', 9}, {L'w', 9}, {L'.', 4}, {L'e', 8}},
     {{L"/", 3}, {L"w", 12}, {L"w", 24}, {L".", 35}, {L"e", 41}},
     L"/ww.e"},
    // 川 parts into three strokes, the last alike the bar after it: beside
    // an ideograph nothing is counted.
    {"SignAfterAnIdeographStays",
     {{L'|', 5}, {L'"', 5}, {L'|', 5}, {L'|', 5}},
     {{L"\u5DDD", 7.5}, {L"|", 17.5}},
     L"\u5DDD|"},
    // Placed so far off that the characters on either side take one glyph:
    // nothing lies between them, and the sign stays.
    {"NeighboursOnOneGlyphStay",
     {{L'a', 8}, {L'.', 4}, {L'b', 8}},
     {{L"a", 8.5}, {L".", 9}, {L"b", 9.5}},
     L"a.b"},
    {"AllReadStay",
     {{L'x', 8}, {L'.', 4}, {L'.', 4}},
     {{L"x", 4}, {L".", 10}, {L".", 14}},
     L"x.."},
    // The glyph of the character after the sign is its own, however alike.
    {"ALikeNeighbourKeepsItsGlyph",
     {{L'f', 8}, {L')', 5}, {L']', 5}},
     {{L"f", 4}, {L")", 10}, {L"]", 15}},
     L"f)]"},
    // Ink of another shape among them: a glyph the model left unread.
    {"AnotherGlyphAmongThemStays",
     {{L'a', 8}, {L'.', 4}, {L'm', 8}, {L'.', 4}},
     {{L"a", 4}, {L".", 10}},
     L"a."},
    {"DotsUnalikeStay",
     {{L'a', 8}, {L'.', 4}, {L'.', 7}},
     {{L"a", 4}, {L".", 11}},
     L"a."},
    {"ASignWithoutInkStays", {{L' ', 8}}, {{L"|", 4}}, L"|"},
};

void PrintTo(const TwinCase& c, std::ostream* os) { *os << c.name; }

class CountTwinSignsRows : public ::testing::TestWithParam<TwinCase> {};

TEST_P(CountTwinSignsRows, CountsLikeSignsSideBySideByTheirInk) {
  const TwinCase& c = GetParam();
  const std::vector<PlacedChar> counted = CountTwinSigns(c.read, TwinLineInk(c.line));
  EXPECT_EQ(TextOf(counted), c.expected);
  for (size_t i = 1; i < counted.size(); ++i) EXPECT_LT(counted[i - 1].centre, counted[i].centre) << i;
}

INSTANTIATE_TEST_SUITE_P(Lines, CountTwinSignsRows, ::testing::ValuesIn(kTwinCases),
                         [](const ::testing::TestParamInfo<TwinCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------ NarrowFullWidthSigns

// Drawn as TwinLineInk draws them: an ideograph is a glyph 16 columns wide,
// the band 17 rows tall; a full-width sign is a narrow glyph, and the rest
// of its em is a space after it.
const TwinCase kFullWidthCases[] = {
    {"AsciiColonBesideAnIdeograph",
     {{L'\u7A7A', 16}, {L'\u683C', 16}, {L':', 4}, {L'4', 8}},
     {{L"\u7A7A", 8}, {L"\u683C", 24}, {L"\uFF1A", 34}, {L"4", 40}},
     L"\u7A7A\u683C:4"},
    {"FullWidthColonStays",
     {{L'\u540D', 16}, {L'\u79F0', 16}, {L':', 4}, {L' ', 12}, {L'\u674E', 16}},
     {{L"\u540D", 8}, {L"\u79F0", 24}, {L"\uFF1A", 34}, {L"\u674E", 56}},
     L"\u540D\u79F0\uFF1A\u674E"},
    {"AsciiBracketAfterASpace",
     {{L'\u62A5', 16}, {L'\u544A', 16}, {L' ', 3}, {L'(', 4}, {L'W', 8}},
     {{L"\u62A5", 8}, {L"\u544A", 24}, {L"\uFF08", 37}, {L"W", 43}},
     L"\u62A5\u544A(W"},
    {"FullWidthBracketStays",
     {{L'\u62A5', 16}, {L'\u544A', 16}, {L' ', 10}, {L'(', 6}, {L'W', 8}},
     {{L"\u62A5", 8}, {L"\u544A", 24}, {L"\uFF08", 45}, {L"W", 52}},
     L"\u62A5\u544A\uFF08W"},
    {"FullWidthCommaAtTheEndStays",
     {{L'\u662F', 16}, {L',', 4}},
     {{L"\u662F", 8}, {L"\uFF0C", 18}},
     L"\u662F\uFF0C"},
    // Placed on an ideograph's glyph: no narrow run of its own to measure.
    {"SignWithoutARunOfItsOwnStays",
     {{L'\u7A7A', 16}, {L'\u683C', 16}, {L'4', 8}},
     {{L"\u7A7A", 8}, {L"\uFF1A", 24}, {L"4", 36}},
     L"\u7A7A\uFF1A4"},
};

class NarrowFullWidthSignsRows : public ::testing::TestWithParam<TwinCase> {};

TEST_P(NarrowFullWidthSignsRows, AnAsciiSignIsNarrowerThanAnIdeographsWidth) {
  const TwinCase& c = GetParam();
  const std::vector<PlacedChar> settled = NarrowFullWidthSigns(c.read, TwinLineInk(c.line));
  EXPECT_EQ(TextOf(settled), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, NarrowFullWidthSignsRows, ::testing::ValuesIn(kFullWidthCases),
                         [](const ::testing::TestParamInfo<TwinCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------- IsEuroSign, ReadUnkeyedSigns

// A crop drawn as text, a row to a string, '#' for ink.
InkProfile DrawnInk(const std::vector<std::string>& rows) {
  InkProfile ink;
  const size_t width = rows.empty() ? 0 : rows[0].size();
  ink.columns.assign(width, false);
  ink.rows.assign(rows.size(), false);
  ink.columnTop.assign(width, -1);
  ink.columnBottom.assign(width, -1);
  int firstRow = -1, lastRow = -1;
  for (size_t y = 0; y < rows.size(); ++y) {
    for (size_t x = 0; x < width; ++x) {
      const bool inked = rows[y][x] == '#';
      ink.pixels.push_back(inked);
      if (!inked) continue;
      ink.columns[x] = ink.rows[y] = true;
      if (ink.columnTop[x] < 0) ink.columnTop[x] = static_cast<int>(y);
      ink.columnBottom[x] = static_cast<int>(y);
      if (firstRow < 0) firstRow = static_cast<int>(y);
      lastRow = static_cast<int>(y);
    }
  }
  ink.height = firstRow < 0 ? 0 : lastRow - firstRow + 1;
  return ink;
}

struct GlyphCase {
  const char* name;
  std::vector<std::string> rows;
  bool euro;  // or, in kCopyrightCases, a ©
};

// As faces draw them, to the pixel: € by a serif face at 22 pixels and a
// sans at 12 and 16, and the signs most like it.
const GlyphCase kGlyphCases[] = {
    {"EuroSerif",
     {"......######.", ".....###..###", "....###....##", "...###......#", "...###.......", ".##########..",
      "..####.......", "...###.......", "...###.......", ".#########...", "...###.......", "...###......#",
      "...###......#", "....###....##", ".....###..###", "......######."},
     true},
    {"EuroSans", {"..#####", "..##..#", ".##....", "######.", ".##....", "#####..", ".##....", "..##..#", "..#####"}, true},
    {"EuroWideSans",
     {"....#####.", "..####.###", "..##....##", "..##.....#", "#######...", ".###......", "######....",
      "..##.....#", "..##....##", "...###.###", "....#####."},
     true},
    {"Rouble",
     {"..######..", "..#######.", "..##...###", "..##....##", "..##...###", "..##..####", "#########.",
      ".#####....", "..##......", "########..", ".#######..", "..##......"},
     false},
    {"Yen",
     {"#####..###", ".###...##.", ".###...##.", "..##...#..", "..###.##..", "...##.#...", "...####...",
      ".########.", "....##....", "....##....", ".########.", "....##....", "....##....", "..######.."},
     false},
    // A C with one bar (Є), and a C.
    {"OneBar", {"..#####", "..##..#", ".##....", "######.", ".##....", ".##....", ".##....", "..##..#", "..#####"}, false},
    {"PlainC", {"..#####", ".##...#", "##.....", "##.....", "##.....", "##.....", "##.....", ".##...#", "..#####"}, false},
    {"TooFewRows", {"..###", "####.", "###..", "..###"}, false},
};

// © as a sans face draws it at 10 pixels (the ring broken here and there)
// and at 16, and a ring with nothing inside.
const GlyphCase kCopyrightCases[] = {
    {"CopyrightSmall", {"..####..", ".######.", "..#.....", "#.#....#", "#.#....#", "...##...", ".#....#.", "..####.."},
     true},
    {"CopyrightSmallOtherPhase",
     {"...###...", ".#######.", ".##....#.", "#.#.....#", "#.#.....#", ".#.###.#.", ".##...##.", "...###..."},
     true},
    {"CopyrightSans",
     {"...######...", "..##....##..", ".##......##.", "##..#####.##", "##.##.....##", "#.##.......#",
      "#.##.......#", "####......##", "##.##.....##", ".##.#######.", "..##....##..", "...######..."},
     true},
    {"EmptyRing", {"..####..", ".#....#.", "#......#", "#......#", "#......#", "#......#", ".#....#.", "..####.."}, false},
    {"FlatTopAndBottom", {"########", "#......#", "#.####.#", "#.#....#", "#.#....#", "#.####.#", "#......#", "########"},
     false},
};

void PrintTo(const GlyphCase& c, std::ostream* os) { *os << c.name; }

class IsCopyrightSignRows : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(IsCopyrightSignRows, TellsARingWithALetterInside) {
  const GlyphCase& c = GetParam();
  const InkProfile ink = DrawnInk(c.rows);
  EXPECT_EQ(IsCopyrightSign(ink, 0, static_cast<int>(c.rows[0].size()), 0, static_cast<int>(c.rows.size()) - 1),
            c.euro);
}

INSTANTIATE_TEST_SUITE_P(Glyphs, IsCopyrightSignRows, ::testing::ValuesIn(kCopyrightCases),
                         [](const ::testing::TestParamInfo<GlyphCase>& info) { return std::string(info.param.name); });

class IsEuroSignRows : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(IsEuroSignRows, TellsTheEuroFromSignsLikeIt) {
  const GlyphCase& c = GetParam();
  const InkProfile ink = DrawnInk(c.rows);
  EXPECT_EQ(IsEuroSign(ink, 0, static_cast<int>(c.rows[0].size()), 0, static_cast<int>(c.rows.size()) - 1), c.euro);
}

INSTANTIATE_TEST_SUITE_P(Glyphs, IsEuroSignRows, ::testing::ValuesIn(kGlyphCases),
                         [](const ::testing::TestParamInfo<GlyphCase>& info) { return std::string(info.param.name); });

// A line of 9 rows: a € (columns 0..6), then what each case puts after it.
std::vector<std::string> EuroLine(const std::vector<std::string>& after) {
  const std::vector<std::string> euro = {"..#####", "..##..#", ".##....", "######.", ".##....",
                                         "#####..", ".##....", "..##..#", "..#####"};
  std::vector<std::string> rows;
  for (size_t y = 0; y < euro.size(); ++y) rows.push_back(euro[y] + after[y]);
  return rows;
}

// A digit drawn as a block 5 columns wide after a free column.
const std::vector<std::string> kDigitAfter = {".#####", ".#####", ".#####", ".#####", ".#####",
                                              ".#####", ".#####", ".#####", ".#####"};

TEST(ReadUnkeyedSigns, AnUnreadEuroBesideADigitIsRead) {
  // € then a digit, the digit read (centre 9.5): the € goes before it.
  const InkProfile line = DrawnInk(EuroLine(kDigitAfter));
  EXPECT_EQ(TextOf(ReadUnkeyedSigns({{L"1", 9.5}}, line)), L"\u20AC1");
  // A digit, a space, then the €: after a price.
  std::vector<std::string> rows;
  const std::vector<std::string> euro = EuroLine(std::vector<std::string>(9, ""));
  for (size_t y = 0; y < euro.size(); ++y) rows.push_back("#####...." + euro[y]);
  const std::vector<PlacedChar> after = ReadUnkeyedSigns({{L"5", 2}, {L" ", 6}}, DrawnInk(rows));
  EXPECT_EQ(TextOf(after), L"5 \u20AC");
  for (size_t i = 1; i < after.size(); ++i) EXPECT_LT(after[i - 1].centre, after[i].centre);
}

TEST(ReadUnkeyedSigns, ACopyrightSignBeforeAYearIsRead) {
  // The small © (columns 0..7), a space, then four digits 5 wide.
  const std::vector<std::string> ring = {"..####..", ".######.", "..#.....", "#.#....#",
                                         "#.#....#", "...##...", ".#....#.", "..####.."};
  std::vector<std::string> rows;
  for (const std::string& r : ring) rows.push_back(r + "...#####.#####.#####.#####");
  const InkProfile line = DrawnInk(rows);
  const std::vector<PlacedChar> year = {{L" ", 9}, {L"2", 13}, {L"0", 19}, {L"1", 25}, {L"9", 31}};
  std::vector<PlacedChar> unread = year;
  EXPECT_EQ(TextOf(ReadUnkeyedSigns(unread, line)), L"\u00A9 2019");
  std::vector<PlacedChar> circle = year;
  circle.insert(circle.begin(), {L"\u25CB", 4});
  EXPECT_EQ(TextOf(ReadUnkeyedSigns(circle, line)), L"\u00A9 2019");
  // Not before a year: a number of three digits, or one that is no year.
  EXPECT_EQ(TextOf(ReadUnkeyedSigns({{L" ", 9}, {L"2", 13}, {L"0", 19}, {L"1", 25}}, line)), L" 201");
  EXPECT_EQ(TextOf(ReadUnkeyedSigns({{L"\u25CB", 4}, {L"3", 13}, {L"0", 19}, {L"1", 25}, {L"9", 31}}, line)),
            L"\u25CB3019");
}

TEST(ReadUnkeyedSigns, OtherGlyphsAndPlacesStay) {
  const InkProfile line = DrawnInk(EuroLine(kDigitAfter));
  // Beside a letter, not a digit.
  EXPECT_EQ(TextOf(ReadUnkeyedSigns({{L"a", 9.5}}, line)), L"a");
  // The glyph read as something already.
  EXPECT_EQ(TextOf(ReadUnkeyedSigns({{L"C", 3}, {L"1", 9.5}}, line)), L"C1");
  // Across a character read between it and the digit.
  std::vector<std::string> rows;
  const std::vector<std::string> euro = EuroLine(std::vector<std::string>(9, ""));
  for (size_t y = 0; y < euro.size(); ++y) rows.push_back("#####..##.." + euro[y]);
  EXPECT_EQ(TextOf(ReadUnkeyedSigns({{L"5", 2}, {L"x", 7.5}}, DrawnInk(rows))), L"5x");
  // Shorter than the text beside it: 9 rows against a band of 20.
  std::vector<std::string> tall = EuroLine(kDigitAfter);
  for (int y = 0; y < 11; ++y) tall.push_back("..........#..");
  EXPECT_EQ(TextOf(ReadUnkeyedSigns({{L"1", 9.5}}, DrawnInk(tall))), L"1");
}

// ----------------------------------------------------- ReadUnreadUnderscores

// Drawn as LineInk draws them; the underscores read as nothing. Read first,
// then counted, as the engine does.
const UnderscoreCase kUnreadUnderscoreCases[] = {
    {"UnreadBetweenDigits",
     {{L'2', 10}, {L'_', 10}, {L'0', 10}, {L'1', 10}},
     {{L"2", 5}, {L"0", 25}, {L"1", 35}},
     L"2_01"},
    {"UnreadPairCountedByItsWidth",
     {{L'a', 10}, {L'b', 10}, {L'c', 10}, {L'_', 10}, {L'_', 10}, {L'd', 10}, {L'e', 10}},
     {{L"a", 5}, {L"b", 15}, {L"c", 25}, {L"d", 55}, {L"e", 65}},
     L"abc__de"},
    {"ReadStays",
     {{L'2', 10}, {L'_', 10}, {L'0', 10}, {L'1', 10}},
     {{L"2", 5}, {L"_", 15}, {L"0", 25}, {L"1", 35}},
     L"2_01"},
    // Nothing read after it, or too narrow for an underscore (a speck).
    {"AtTheEndStays", {{L'a', 10}, {L'b', 10}, {L'_', 10}}, {{L"a", 5}, {L"b", 15}}, L"ab"},
    {"TooNarrowStays", {{L'a', 10}, {L'_', 4}, {L'b', 10}}, {{L"a", 5}, {L"b", 19}}, L"ab"},
};

class ReadUnreadUnderscoresRows : public ::testing::TestWithParam<UnderscoreCase> {};

TEST_P(ReadUnreadUnderscoresRows, ALowFlatGlyphReadAsNothingIsAnUnderscore) {
  const UnderscoreCase& c = GetParam();
  const InkProfile ink = LineInk(c.line);
  const std::vector<PlacedChar> read = CountUnderscores(ReadUnreadUnderscores(c.read, ink), ink);
  EXPECT_EQ(TextOf(read), c.expected);
  for (size_t i = 1; i < read.size(); ++i) EXPECT_LT(read[i - 1].centre, read[i].centre) << i;
}

INSTANTIATE_TEST_SUITE_P(Lines, ReadUnreadUnderscoresRows, ::testing::ValuesIn(kUnreadUnderscoreCases),
                         [](const ::testing::TestParamInfo<UnderscoreCase>& info) {
                           return std::string(info.param.name);
                         });

// -------------------------------------------------------- SettleCaseByHeight

// A crop 12 rows tall of glyphs 4 columns wide with a free column after
// each; a glyph's top is the row its highest ink is in: 2 for an ascender,
// 3 for a capital, 6 for a small letter. A space has no glyph.
struct CaseGlyph {
  wchar_t read;
  int top;  // -1: a space
};

struct CaseCase {
  const char* name;
  std::vector<CaseGlyph> line;
  std::wstring expected;
  bool touching = false;  // the first two glyphs touch, one run of ink
};

const CaseCase kCaseCases[] = {
    {"SmallReadForACapital", {{L'o', 3}, {L'f', 2}, {L'f', 2}, {L'l', 2}, {L'i', 2}, {L'n', 6}, {L'e', 6}}, L"Offline"},
    {"CapitalReadForASmall", {{L'S', 6}, {L'l', 2}, {L'a', 6}, {L't', 4}, {L'e', 6}}, L"slate"},
    {"EachWordOfTheLine",
     {{L'c', 3}, {L'a', 6}, {L'b', 2}, {L'l', 2}, {L'e', 6}, {L' ', -1}, {L'W', 6}, {L'a', 6}, {L'x', 6}},
     L"Cable wax"},
    {"RightCaseStays", {{L'O', 3}, {L'n', 6}, {L'l', 2}, {L'i', 2}, {L'n', 6}, {L'e', 6}, {L's', 6}}, L"Onlines"},
    // Only a word's first letter is settled: inside a word the case is the
    // word's own (macOS), and a glyph matched wrongly there would turn it.
    {"LettersInsideAWordStay", {{L'm', 6}, {L'a', 6}, {L'c', 6}, {L'O', 3}, {L'S', 3}, {L'x', 3}}, L"macOSx"},
    // Nothing to measure by, or glyphs that cannot be matched one to one:
    // touching, or among ideographs (which part into several runs).
    {"LineWithIdeographsStays", {{L'o', 3}, {L'f', 2}, {L'\u548C', 2}, {L'n', 6}}, L"of\u548Cn"},
    {"NoSmallLetterToMeasureBy", {{L'o', 6}, {L'K', 3}}, L"oK"},
    {"NoTallLetterToMeasureBy", {{L'S', 6}, {L'a', 6}, {L'w', 6}}, L"Saw"},
    {"LettersAllOneHeight", {{L'o', 6}, {L'n', 6}, {L'b', 6}, {L'O', 6}}, L"onbO"},
    {"GlyphsTouching", {{L'o', 3}, {L'f', 2}, {L'f', 2}, {L'n', 6}}, L"offn", true},
};

void PrintTo(const CaseCase& c, std::ostream* os) { *os << c.name; }

class SettleCaseByHeightRows : public ::testing::TestWithParam<CaseCase> {};

TEST_P(SettleCaseByHeightRows, TellsCapitalsFromSmallLettersByTheirTops) {
  const CaseCase& c = GetParam();
  InkProfile ink;
  ink.height = 12;
  ink.rows.assign(12, true);
  std::vector<PlacedChar> chars;
  for (const CaseGlyph& g : c.line) {
    const int left = static_cast<int>(ink.columns.size());
    const bool glyph = g.top >= 0;
    for (int x = 0; x < 5; ++x) {
      const bool inked = glyph && (x < 4 || (c.touching && left == 0));
      ink.columns.push_back(inked);
      ink.columnTop.push_back(inked ? g.top : -1);
      ink.columnBottom.push_back(inked ? 10 : -1);
    }
    chars.push_back({std::wstring(1, g.read), left + 2.0});
  }
  const std::vector<PlacedChar> settled = SettleCaseByHeight(chars, ink);
  ASSERT_EQ(settled.size(), chars.size());
  EXPECT_EQ(TextOf(settled), c.expected);
  for (size_t i = 0; i < settled.size(); ++i) EXPECT_EQ(settled[i].centre, chars[i].centre);
}

INSTANTIATE_TEST_SUITE_P(Lines, SettleCaseByHeightRows, ::testing::ValuesIn(kCaseCases),
                         [](const ::testing::TestParamInfo<CaseCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- MapLookAlikes

struct LookAlikeCase {
  const char* name;
  std::wstring in;
  std::wstring out;
};

void PrintTo(const LookAlikeCase& c, std::ostream* os) { *os << c.name; }

class MapLookAlikesRows : public ::testing::TestWithParam<LookAlikeCase> {};

TEST_P(MapLookAlikesRows, PutsAsciiBackBetweenLatinCharactersOnly) {
  EXPECT_EQ(MapLookAlikes(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MapLookAlikesRows,
    ::testing::Values(
        LookAlikeCase{"BarBetweenLetters", L"a丨b", L"a|b"},
        LookAlikeCase{"BarBetweenWordsSpacesSkipped", L"cat 丨 grep", L"cat | grep"},
        LookAlikeCase{"BarBetweenIdeographsStays", L"中丨文", L"中丨文"},
        LookAlikeCase{"FullWidthCommaBetweenDigits", L"1，2", L"1,2"},
        LookAlikeCase{"FullWidthColonAfterWord", L"Time：10", L"Time:10"},
        LookAlikeCase{"FullWidthColonBeforeSpace", L"Name： Bob", L"Name: Bob"},
        LookAlikeCase{"FullWidthParenthesesAroundLatin", L"f（x）", L"f(x)"},
        LookAlikeCase{"FullWidthSemicolonAndFullStop", L"a；b。", L"a;b."},
        LookAlikeCase{"FullWidthBracketsAndBraces", L"row［0］ ｛k｝", L"row[0] {k}"},
        LookAlikeCase{"FullWidthBracketAloneInItsCell", L"12\t］", L"12\t]"},
        LookAlikeCase{"CurlyQuotesAroundLatin", L"say \u201Chi\u201D", L"say \"hi\""},
        LookAlikeCase{"MixedSingleQuotesAroundLatinAreStraight", L"status <> \u2018Paid' ORDER", L"status <> 'Paid' ORDER"},
        LookAlikeCase{"StraightThenCurlyClosingAreStraight", L"x = 'a\u2019;", L"x = 'a';"},
        LookAlikeCase{"CurlySingleQuotesStay", L"the \u2018best\u2019 one", L"the \u2018best\u2019 one"},
        LookAlikeCase{"ApostropheBeforeACurlyPairStays", L"it\u2019s \u2018ok\u2019", L"it\u2019s \u2018ok\u2019"},
        LookAlikeCase{"MixedSingleQuotesAroundChineseStay", L"\u2018设置'", L"\u2018设置'"},
        LookAlikeCase{"MisreadIdeographInAWordMended", L"吃上了自已种的菜，己经 粘占", L"吃上了自己种的菜，已经 粘贴"},
        LookAlikeCase{"BackslashAfterADrivesColonRestored", L"Download folder\tD:Downloads \"C:Program Files\"",
                      L"Download folder\tD:\\Downloads \"C:\\Program Files\""},
        LookAlikeCase{"BackslashBeforeAChineseFolderRestored", L"缓存位置\tD:数据\\缓存", L"缓存位置\tD:\\数据\\缓存"},
        LookAlikeCase{"ColonsThatAreNoDriveStay", L"D:\\Data A:B TODO:fix Time:10 D: data",
                      L"D:\\Data A:B TODO:fix Time:10 D: data"},
        LookAlikeCase{"LookAlikeIdeographsInWordsStay", L"而已，知己，巳时", L"而已，知己，巳时"},
        LookAlikeCase{"ChineseCommaStays", L"你好，世界", L"你好，世界"},
        LookAlikeCase{"ChineseColonStays", L"时间：今天", L"时间：今天"},
        LookAlikeCase{"ChineseParenthesesStay", L"中（文）字", L"中（文）字"},
        LookAlikeCase{"ChineseQuotesStay", L"他说\u201C好\u201D", L"他说\u201C好\u201D"},
        LookAlikeCase{"CjkOnOneSideStays", L"a，中", L"a，中"},
        LookAlikeCase{"CjkOnOneSideAcrossASpaceStays", L"中 ，a", L"中 ，a"},
        // U+231C9, a key of the recognition model beyond the basic plane,
        // written as a surrogate pair, on either side of the comma.
        LookAlikeCase{"IdeographBeyondTheBasicPlaneBeforeStays", L"\xD84C\xDDC9，a", L"\xD84C\xDDC9，a"},
        LookAlikeCase{"IdeographBeyondTheBasicPlaneAfterStays", L"a，\xD84C\xDDC9", L"a，\xD84C\xDDC9"},
        LookAlikeCase{"OnlySpacesAroundStays", L" 丨 ", L" 丨 "},
        LookAlikeCase{"PlainTextUntouched", L"Hello, World (2026)", L"Hello, World (2026)"},
        LookAlikeCase{"BarredZeroBetweenSizes", L"7.8G \u03B8 7.8G", L"7.8G 0 7.8G"},
        LookAlikeCase{"BarredZeroInANumber", L"1\u03B8", L"10"},
        // A cell of one sign among a row's cells: its row is its context.
        LookAlikeCase{"BarredZeroAloneInACellOfALatinRow", L"tmpfs\t7.8G\t\u03B8\t7.8G", L"tmpfs\t7.8G\t0\t7.8G"},
        LookAlikeCase{"FullWidthSignInACellBesideChineseStays", L"价格\t（\t备注", L"价格\t（\t备注"},
        LookAlikeCase{"ZeroInACapitalCellStaysApartFromItsNeighbours", L"ERR0R\t0\tOK", L"ERROR\t0\tOK"},
        LookAlikeCase{"SignWithNeighboursInItsCellTakesNoneFromTheRow", L"Total\uFF1A\t合计", L"Total:\t合计"},
        LookAlikeCase{"FullWidthSignAloneInARowIsAscii", L"\t\uFF09\t", L"\t)\t"},
        LookAlikeCase{"ThetaBetweenIdeographsStays", L"角\u03B8值", L"角\u03B8值"},
        LookAlikeCase{"BoxBarInACommandLine", L"ls \u2502 wc", L"ls | wc"},
        LookAlikeCase{"ZeroInACapitalWord", L"[INF0] ERR0R ERRoR", L"[INFO] ERROR ERROR"},
        LookAlikeCase{"OInANumber", L"2O26 1O0", L"2026 100"},
        LookAlikeCase{"OBesideOneDigitStays", L"O7 v1o", L"O7 v1o"},
        LookAlikeCase{"ZeroNextToOneCapital", L"S0-20421", L"SO-20421"},
        LookAlikeCase{"ZeroInAHexadecimalWordStays", L"#FF00AA 0xA0 B0", L"#FF00AA 0xA0 B0"},
        LookAlikeCase{"ZeroAmongLowercaseStays", L"e71b0d4 v0.3", L"e71b0d4 v0.3"},
        LookAlikeCase{"OAndLInACommit", L"e71bod4 5a2e6lc", L"e71b0d4 5a2e61c"},
        LookAlikeCase{"OAndLInShortOrPlainWordsStay", L"a1l3o cool ab12cool", L"a1l3o cool ab12cool"},
        LookAlikeCase{"CircledOneBetweenWordsIsADottedZero", L"db \u2460 errors", L"db 0 errors"},
        LookAlikeCase{"FullWidthSignAloneIsAscii", L"\uFF09", L")"},
        LookAlikeCase{"OAmongLettersStays", L"OK GO 10.0", L"OK GO 10.0"},
        LookAlikeCase{"SmallLookAlikeStartingACapitalWord", L"orders wHERE due < now() AND sTATUS",
                      L"orders WHERE due < now() AND STATUS"},
        LookAlikeCase{"OtherSmallLettersAndShortWordsBeforeCapitalsStay", L"mRNA vCPU eBPF wHERE2 iPHONE",
                      L"mRNA vCPU eBPF wHERE2 iPHONE"},
        LookAlikeCase{"OAloneInSquareBracketsIsAnIndex", L"before[o] + row[O] [ox] (o)", L"before[0] + row[0] [ox] (o)"},
        LookAlikeCase{"ZeroStartingALowercaseWord", L"e71b0d4 0rders: 0ffline", L"e71b0d4 Orders: Offline"},
        LookAlikeCase{"ZeroStartingAPrefixOrAShortWordStays", L"0xff 0b101 0xffee 0ab 0s", L"0xff 0b101 0xffee 0ab 0s"},
        // Full-width signs side by side take the context beyond them.
        LookAlikeCase{"FullWidthCommaAndParenthesisBetweenWords", L"get(city\uFF0C\uFF08Decimal(0)",
                      L"get(city,(Decimal(0)"},
        LookAlikeCase{"FullWidthParenthesesClosingACall", L"replace(\",\", \"\"\uFF09\uFF09",
                      L"replace(\",\", \"\"))"},
        LookAlikeCase{"FullWidthSignsTogetherAfterChineseStay", L"\u4E2D\uFF09\uFF0Ca", L"\u4E2D\uFF09\uFF0Ca"},
        // The full-width hyphen is a hyphen: apart from ideographs, joined to the rest.
        LookAlikeCase{"FullWidthHyphenBetweenChineseNames", L"设置\uFF0D北风笔记", L"设置 - 北风笔记"},
        LookAlikeCase{"FullWidthHyphenBetweenSpacedNames", L"设置 \uFF0D 北风", L"设置 - 北风"},
        LookAlikeCase{"FullWidthHyphenInADate", L"2026\uFF0D01", L"2026-01"},
        LookAlikeCase{"FullWidthHyphenAfterAnIdeographInACell", L"\u4E2D\uFF0D\tx", L"\u4E2D -\tx"},
        // A check box read as 口 before its label.
        LookAlikeCase{"CheckBoxBeforeAChineseLabel", L"口 使用移动数据时也同步", L"使用移动数据时也同步"},
        LookAlikeCase{"CheckBoxInASecondCell", L"同步\t口 退出登录时清除缓存", L"同步\t退出登录时清除缓存"},
        LookAlikeCase{"CheckBoxBeforeALatinLabel", L"口 Sync over mobile data", L"Sync over mobile data"},
        LookAlikeCase{"MouthInAWordStays", L"口袋 入口", L"口袋 入口"},
        LookAlikeCase{"MouthInSpacedOutTextStays", L"口 罩 销 售", L"口 罩 销 售"},
        LookAlikeCase{"MouthBeforePunctuationStays", L"口 \uFF1A", L"口 \uFF1A"},
        LookAlikeCase{"MouthAloneStays", L"口", L"口"},
        LookAlikeCase{"Empty", L"", L""}),
    [](const ::testing::TestParamInfo<LookAlikeCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------- SettleBlockPunctuation

struct BlockCase {
  const char* name;
  std::vector<std::wstring> in;
  std::vector<std::wstring> out;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class SettleBlockPunctuationRows : public ::testing::TestWithParam<BlockCase> {};

TEST_P(SettleBlockPunctuationRows, SettlesQuotesAndFullStopsByTheirBlock) {
  std::vector<std::wstring> lines = GetParam().in;
  SettleBlockPunctuation(&lines);
  EXPECT_EQ(lines, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, SettleBlockPunctuationRows,
    ::testing::Values(
        BlockCase{"StraightQuoteClosingACurlyOne", {L"在\u201C设置\"页面中"}, {L"在\u201C设置\u201D页面中"}},
        BlockCase{"StraightQuoteClosingACurlyOneOnTheLineBefore",
                  {L"例如\u201C报告 (WS-0417", L"2026-01-07).docx\"\u3002请打开"},
                  {L"例如\u201C报告 (WS-0417", L"2026-01-07).docx\u201D\u3002请打开"}},
        BlockCase{"StraightQuotesInCodeStay", {L"if row[\"status\"] != \"已取消\""},
                  {L"if row[\"status\"] != \"已取消\""}},
        BlockCase{"AClosedCurlyQuoteOpensNothing", {L"\u201C好\u201D 和 \"x\""}, {L"\u201C好\u201D 和 \"x\""}},
        BlockCase{"FullStopAfterAnAddressInAChineseLine", {L"请在 6 月 15 日之前发送到 office@example.com."},
                  {L"请在 6 月 15 日之前发送到 office@example.com\u3002"}},
        BlockCase{"FullStopOfANumberRunningOnFromTheLineBefore", {L"当前最新版本为", L"3.2.1."},
                  {L"当前最新版本为", L"3.2.1\u3002"}},
        BlockCase{"NumberAloneAfterAFinishedSentenceStays", {L"已经完成。", L"3.2.1."}, {L"已经完成。", L"3.2.1."}},
        BlockCase{"FullStopsInAnEnglishBlockStay", {L"Save the file to D:\\数据 first.", L"Then close it."},
                  {L"Save the file to D:\\数据 first.", L"Then close it."}},
        BlockCase{"FullStopInsideALineStays", {L"文件 report.docx 已保存"}, {L"文件 report.docx 已保存"}},
        BlockCase{"EllipsisStays", {L"正在下载 ..."}, {L"正在下载 ..."}},
        BlockCase{"StraightQuoteOpeningACurlyOne", {L"可以打开\"设备和打印机\u201D\uFF0C然后"},
                  {L"可以打开\u201C设备和打印机\u201D\uFF0C然后"}},
        BlockCase{"StraightQuoteOpeningACurlyOneOnTheLineAfter", {L"请选择\"高级", L"设置\u201D。"},
                  {L"请选择\u201C高级", L"设置\u201D。"}},
        BlockCase{"StraightQuotesAroundChineseInCodeStay", {L"print(\"共\", len(result), \"个客户\")"},
                  {L"print(\"共\", len(result), \"个客户\")"}},
        BlockCase{"CommaAndSemicolonBeforeAnIdeographInAChineseBlock",
                  {L"启动速度提高了40%,网页版新增了导出;新版本通过 API 提供"},
                  {L"启动速度提高了40%\uFF0C网页版新增了导出\uFF1B新版本通过 API 提供"}},
        BlockCase{"CommasBetweenLatinInAChineseBlockStay", {L"支持的格式有 1,000 行,csv 和 xlsx 两种文件"},
                  {L"支持的格式有 1,000 行,csv 和 xlsx 两种文件"}},
        BlockCase{"CommaBeforeAnIdeographInAnEnglishBlockStays", {L"Cities: Tokyo,東京 and Osaka,大阪 both"},
                  {L"Cities: Tokyo,東京 and Osaka,大阪 both"}},
        BlockCase{"CommaAtTheEndOfAChineseLineAfterANumber", {L"应用的启动速度提高了 40%,", L"网页版新增了导出"},
                  {L"应用的启动速度提高了 40%\uFF0C", L"网页版新增了导出"}},
        BlockCase{"CommaAtTheEndOfAnEnglishLineStays", {L"Open the file,", L"then close it"},
                  {L"Open the file,", L"then close it"}},
        BlockCase{"RadicalBetweenIdeographsIsAnEnumerationComma", {L"展览空间丶咖啡馆和儿童游乐区"},
                  {L"展览空间\u3001咖啡馆和儿童游乐区"}},
        BlockCase{"RadicalSetApartBetweenIdeographs", {L"展览空间 丶 咖啡馆"}, {L"展览空间\u3001咖啡馆"}},
        BlockCase{"RadicalBesideLatinStays", {L"名字 a 丶 b 都是"}, {L"名字 a 丶 b 都是"}},
        BlockCase{"EmptyBlock", {}, {}}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

}  // namespace
