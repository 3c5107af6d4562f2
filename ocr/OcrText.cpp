// The recogniser's text clean-up: word spaces and look-alikes.
#include "ocr/OcrText.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

unsigned CodePointAt(const std::wstring& s, size_t at) {
  wchar_t first = s[at];
  if (IsHighSurrogate(first) && at + 1 < s.size() && IsLowSurrogate(s[at + 1]))
    return 0x10000 + ((static_cast<unsigned>(first) - 0xD800) << 10) + (static_cast<unsigned>(s[at + 1]) - 0xDC00);
  return first;
}

}  // namespace

bool IsLatinOrDigit(unsigned cp) {
  return (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
}

bool IsCjkCodePoint(unsigned cp) {
  return (cp >= 0x2E80 && cp <= 0x2FDF) ||    // radicals
         (cp >= 0x3000 && cp <= 0x303F) ||    // CJK symbols and punctuation
         (cp >= 0x3040 && cp <= 0x31FF) ||    // kana, bopomofo and their extensions
         (cp >= 0x3400 && cp <= 0x4DBF) ||    // extension A
         (cp >= 0x4E00 && cp <= 0x9FFF) ||    // unified ideographs
         (cp >= 0xF900 && cp <= 0xFAFF) ||    // compatibility ideographs
         (cp >= 0xFE30 && cp <= 0xFE4F) ||    // vertical and compatibility forms
         (cp >= 0xFF00 && cp <= 0xFFEF) ||    // full-width and half-width forms
         (cp >= 0x20000 && cp <= 0x3FFFF);    // extensions B and later
}

namespace {

// The first and last rows with ink; false where there is none.
bool InkBand(const InkProfile& ink, int* first, int* last) {
  *first = *last = -1;
  for (size_t y = 0; y < ink.rows.size(); ++y) {
    if (!ink.rows[y]) continue;
    if (*first < 0) *first = static_cast<int>(y);
    *last = static_cast<int>(y);
  }
  return *first >= 0;
}

// A crop's glyphs: its runs of ink columns, each with the first and last
// row of ink in any of its columns.
struct InkRun {
  int from, to, top, bottom;
};
std::vector<InkRun> InkRunsOf(const InkProfile& ink) {
  std::vector<InkRun> runs;
  for (size_t x = 0; x < ink.columns.size(); ++x) {
    if (!ink.columns[x]) continue;
    const int at = static_cast<int>(x);
    if (x == 0 || !ink.columns[x - 1]) runs.push_back({at, at, ink.columnTop[x], ink.columnBottom[x]});
    InkRun& run = runs.back();
    run.to = at + 1;
    run.top = std::min(run.top, ink.columnTop[x]);
    run.bottom = std::max(run.bottom, ink.columnBottom[x]);
  }
  return runs;
}

// The first row of a crop's ink, the height of its band and its runs;
// false where it has no ink, or no extents for its columns.
bool GlyphsOf(const InkProfile& ink, int* first, int* band, std::vector<InkRun>* runs) {
  int last = -1;
  if (!InkBand(ink, first, &last) || ink.columnTop.size() != ink.columns.size() ||
      ink.columnBottom.size() != ink.columns.size())
    return false;
  *band = last - *first + 1;
  *runs = InkRunsOf(ink);
  return true;
}

// How far a point along the crop is from a run: 0 inside it.
double DistanceToRun(const InkRun& run, double x) { return std::max({0.0, run.from - x, x - run.to}); }

// The run nearest a character's centre (the first of equals); runs is not
// empty.
size_t NearestRun(const std::vector<InkRun>& runs, double centre) {
  size_t best = 0;
  for (size_t r = 1; r < runs.size(); ++r)
    if (DistanceToRun(runs[r], centre) < DistanceToRun(runs[best], centre)) best = r;
  return best;
}

// The character each run is read as, if any: of those whose centre is
// nearest to it, the nearest.
std::vector<const PlacedChar*> ReadAs(const std::vector<PlacedChar>& chars, const std::vector<InkRun>& runs) {
  std::vector<const PlacedChar*> readAs(runs.size(), nullptr);
  if (runs.empty()) return readAs;
  for (const PlacedChar& c : chars) {
    if (c.text == L" ") continue;
    const size_t r = NearestRun(runs, c.centre);
    if (!readAs[r] || DistanceToRun(runs[r], c.centre) < DistanceToRun(runs[r], readAs[r]->centre)) readAs[r] = &c;
  }
  return readAs;
}

// c put among chars (in their order along the crop) where its centre falls.
void InsertInOrder(std::vector<PlacedChar>* chars, PlacedChar c) {
  const auto place =
      std::find_if(chars->begin(), chars->end(), [&](const PlacedChar& other) { return other.centre > c.centre; });
  chars->insert(place, std::move(c));
}

// The advance of a line's glyphs, as the model placed them, and whether
// its face is proportional. Glyphs other than underscores that stand side
// by side are an advance apart (each placed to a step of the model's
// output, so each distance is off by up to half an advance, and only their
// mean tells the advance; a pair more than kPairFarthest times the median
// apart stands across glyphs the model left unread, and is passed over). In
// monospaced text every advance is alike; in proportional text narrow
// glyphs (i, l, t, f, r, signs) stand closer together than the rest. False
// with fewer than kUnderscoreLeastSteps pairs. `known` where pairs of both
// kinds were measured: a line with none of narrow glyphs tells no face.
struct LineAdvance {
  double advance = 0;
  bool proportional = false;
  bool known = false;
};
bool MeasureAdvance(const std::vector<PlacedChar>& chars, LineAdvance* measured) {
  auto glyph = [](const PlacedChar& c) { return c.text != L" " && c.text != L"_"; };
  auto narrow = [](const PlacedChar& c) {
    return c.text.size() == 1 && std::wstring(L"ijlrtfI1.,:;'!|").find(c.text[0]) != std::wstring::npos;
  };
  // Each pair's distance, and whether a narrow glyph is in it.
  std::vector<std::pair<double, bool>> pairs;
  for (size_t i = 1; i < chars.size(); ++i)
    if (glyph(chars[i - 1]) && glyph(chars[i]))
      pairs.push_back({chars[i].centre - chars[i - 1].centre, narrow(chars[i - 1]) || narrow(chars[i])});
  if (pairs.size() < kUnderscoreLeastSteps) return false;
  std::vector<double> steps;
  for (const auto& pair : pairs) steps.push_back(pair.first);
  std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
  const double median = steps[steps.size() / 2];
  double all = 0, narrowSum = 0, wideSum = 0;
  int kept = 0, narrowPairs = 0, widePairs = 0;
  for (const auto& pair : pairs) {
    if (pair.first > kPairFarthest * median) continue;
    all += pair.first;
    ++kept;
    (pair.second ? narrowSum : wideSum) += pair.first;
    ++(pair.second ? narrowPairs : widePairs);
  }
  measured->advance = all / kept;
  measured->known = narrowPairs > 0 && widePairs > 0;
  measured->proportional = measured->known && narrowSum / narrowPairs < kNarrowPairShare * (wideSum / widePairs);
  return true;
}

// The runs of ink along row y of a crop between columns [from, to), as
// [start, end) counted from `from`.
std::vector<std::pair<int, int>> InkSpansOfRow(const InkProfile& ink, int from, int to, int y) {
  std::vector<std::pair<int, int>> spans;
  const size_t row = static_cast<size_t>(y) * ink.columns.size();
  for (int x = 0; x < to - from; ++x) {
    if (!ink.pixels[row + static_cast<size_t>(from + x)]) continue;
    if (spans.empty() || spans.back().second != x) spans.push_back({x, x + 1});
    else spans.back().second = x + 1;
  }
  return spans;
}

// Whether [from, to) x [top, bottom] lies within the crop's pixels.
bool WithinPixels(const InkProfile& ink, int from, int to, int top, int bottom) {
  const size_t stride = ink.columns.size();
  return from >= 0 && from < to && static_cast<size_t>(to) <= stride && top >= 0 && top <= bottom &&
         ink.pixels.size() >= stride * static_cast<size_t>(bottom + 1);
}

bool IsAsciiSign(const std::wstring& s) { return s.size() == 1 && s[0] > L' ' && s[0] < 0x7F; }
bool IsAlphanumeric(const std::wstring& s) { return s.size() == 1 && IsLatinOrDigit(s[0]); }
bool IsDigit(const std::wstring& s) { return s.size() == 1 && s[0] >= L'0' && s[0] <= L'9'; }
bool IsCjkText(const std::wstring& s) { return !s.empty() && IsCjkCodePoint(CodePointAt(s, 0)); }
// The small letters whose capital is the same letter drawn larger.
const wchar_t kLookAlikeLetters[] = L"cosvwxz";
// Ideographs and kana: CJK characters that are not punctuation.
bool IsIdeograph(const std::wstring& s) {
  if (s.empty()) return false;
  const unsigned cp = CodePointAt(s, 0);
  return (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || cp >= 0x20000;
}

// How wide, as a share of the text's height, a gap between the two must be
// to hold a space; 0 where none may stand.
double SpaceGapRatio(const std::wstring& left, const std::wstring& right) {
  // Digits are set in one width whatever their shape, so a narrow digit ("1")
  // stands in a wide margin: between two of them only a gap as wide as a
  // sign's counts.
  if (IsDigit(left) && IsDigit(right)) return kSignGapRatio;
  if (IsAlphanumeric(left) && IsAlphanumeric(right)) return kWordGapRatio;
  if ((IsAlphanumeric(left) && IsIdeograph(right)) || (IsIdeograph(left) && IsAlphanumeric(right)))
    return kCjkGapRatio;
  if (IsIdeograph(left) && IsIdeograph(right)) return kIdeographGapRatio;
  if (IsCjkText(left) || IsCjkText(right)) return 0;
  if (IsAsciiSign(left) || IsAsciiSign(right)) return kSignGapRatio;
  return 0;
}

// The widest run of ink-free columns in [from, to).
int WidestGap(const std::vector<bool>& inkColumns, double from, double to) {
  const int first = std::max(0, static_cast<int>(std::ceil(from)));
  const int last = std::min(static_cast<int>(inkColumns.size()), static_cast<int>(std::ceil(to)));
  int widest = 0, run = 0;
  for (int x = first; x < last; ++x) {
    run = inkColumns[static_cast<size_t>(x)] ? 0 : run + 1;
    widest = std::max(widest, run);
  }
  return widest;
}

// Look-alikes the model writes for ASCII signs, and the sign each stands for.
struct LookAlike {
  wchar_t read;
  wchar_t meant;
};
constexpr LookAlike kLookAlikes[] = {
    {L'\u4E28', L'|'},  // 丨
    {L'\u201C', L'"'}, {L'\u201D', L'"'},
    {L'\uFF0C', L','}, {L'\uFF1A', L':'}, {L'\uFF1B', L';'}, {L'\uFF08', L'('}, {L'\uFF09', L')'},
    {L'\uFF01', L'!'}, {L'\uFF1F', L'?'}, {L'\u3002', L'.'}, {L'\uFF05', L'%'}, {L'\uFF0F', L'/'},
    {L'\uFF3B', L'['}, {L'\uFF3D', L']'}, {L'\uFF5B', L'{'}, {L'\uFF5D', L'}'},
    // Letters of other scripts and signs the model writes for a zero with a
    // bar or a dot inside (monospaced faces draw it so), a capital O, a
    // script g, an r, a 3, a bar, a dash and a dot.
    {L'\u03B8', L'0'},  // θ
    {L'\u039F', L'O'},  // Greek capital omicron
    {L'\u0261', L'g'},  // script g
    {L'\u0433', L'r'},  // Cyrillic г
    {L'\u0417', L'3'},  // Cyrillic З
    {L'\u2502', L'|'}, {L'\u2223', L'|'}, {L'\u2500', L'-'}, {L'\u2027', L'.'},
    {L'\u2460', L'0'},  // a circled one, for a zero with a dot inside
};

bool IsAsciiUpper(wchar_t c) { return c >= L'A' && c <= L'Z'; }
constexpr size_t kHexWordLength = 7;
constexpr size_t kCapitalOLetters = 3;
constexpr size_t kCapitalWordLetters = 5;
bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// O and 0, l and 1 told apart by the word they stand in (a run of ASCII
// letters and digits): the zeros, and lowercase o's, of a word that is
// otherwise capitals (not all of them hexadecimal digits) are O's, as in
// INFO, ERROR and SO-20421; the O's and o's of a word that is otherwise two
// or more digits are zeros, as in 2026; in a word of at least
// kHexWordLength characters, two or more of them digits, that is otherwise
// lowercase hexadecimal digits (a commit, a hash), o is 0 and l is 1, as
// long as they are a quarter of it at most (a hash read a letter or two
// wrong, not a word); a zero followed by kCapitalOLetters or more lowercase
// letters and nothing else is the O of a capitalised word (0rders), but
// for a number's prefix (0x, 0b, 0o); an o alone in square brackets is an
// index, 0.
void SettleOsAndZeros(std::wstring* line) {
  std::wstring& s = *line;
  for (size_t start = 0; start < s.size();) {
    if (!IsLatinOrDigit(s[start])) {
      ++start;
      continue;
    }
    size_t end = start;
    int capitals = 0, digits = 0, zeros = 0, os = 0, others = 0;
    bool hex = true;
    for (; end < s.size() && IsLatinOrDigit(s[end]); ++end) {
      const wchar_t c = s[end];
      if (c == L'0') {
        ++zeros;
      } else if (c == L'o' || c == L'O') {
        ++os;
      } else if (IsAsciiUpper(c)) {
        ++capitals;
        hex = hex && c <= L'F';
      } else if (IsAsciiDigit(c)) {
        ++digits;
      } else {
        ++others;
      }
    }
    const bool word = capitals >= 1 && digits == 0 && others == 0 && !hex;
    const bool number = digits + zeros >= 2 && capitals == 0 && others == 0 && os > 0;
    int hexDigits = 0, lookAlikes = 0, rest = 0;
    for (size_t i = start; i < end; ++i) {
      const wchar_t c = s[i];
      if (c == L'o' || c == L'l') ++lookAlikes;
      else if (IsAsciiDigit(c) || (c >= L'a' && c <= L'f')) hexDigits += 1;
      else ++rest;
    }
    const bool hash = end - start >= kHexWordLength && rest == 0 && lookAlikes > 0 &&
                      4 * static_cast<size_t>(lookAlikes) <= end - start && digits + zeros >= 2;
    // A zero before lowercase letters only is a capital O starting a word
    // (0rders), unless it starts a number's prefix (0x, 0b, 0o).
    size_t lowercase = 0;
    while (start + 1 + lowercase < end && s[start + 1 + lowercase] >= L'a' && s[start + 1 + lowercase] <= L'z')
      ++lowercase;
    const bool capitalO = s[start] == L'0' && start + 1 + lowercase == end && lowercase >= kCapitalOLetters &&
                          s[start + 1] != L'x' && s[start + 1] != L'b' && s[start + 1] != L'o';
    if (capitalO) s[start] = L'O';
    // An index: [o] is [0].
    const bool index = end == start + 1 && start > 0 && end < s.size() && s[start - 1] == L'[' && s[end] == L']';
    if (index && (s[start] == L'o' || s[start] == L'O')) s[start] = L'0';
    for (size_t i = start; i < end; ++i) {
      if (word && (s[i] == L'0' || s[i] == L'o')) s[i] = L'O';
      if (number && (s[i] == L'O' || s[i] == L'o')) s[i] = L'0';
      if (hash && s[i] == L'o') s[i] = L'0';
      if (hash && s[i] == L'l') s[i] = L'1';
    }
    start = end;
  }
}

// Words the model reads with a look-alike ideograph (己, 已 and 巳 differ by
// a stroke's length; 占 is 贴 without its left part), where the word read is
// none: 自已 is 自己, 己经 is 已经, 粘占 is 粘贴.
struct Misreading {
  const wchar_t* read;
  const wchar_t* meant;
};
constexpr Misreading kMisreadings[] = {{L"\u81EA\u5DF2", L"\u81EA\u5DF1"},
                                       {L"\u5DF1\u7ECF", L"\u5DF2\u7ECF"},
                                       {L"\u7C98\u5360", L"\u7C98\u8D34"}};

void MendMisreadWords(std::wstring* line) {
  for (const Misreading& m : kMisreadings) {
    const std::wstring read = m.read;
    for (size_t at = line->find(read); at != std::wstring::npos; at = line->find(read, at + read.size()))
      line->replace(at, read.size(), m.meant);
  }
}

// The model leaves out the backslash after a drive's colon (`D:\Downloads`
// read `D:Downloads`, `D:\数据` read `D:数据`): a capital standing alone
// (at a line's or cell's start, or after a space, a quote, a bracket or =),
// a colon, and right after it a name of at least kDriveNameLeast letters,
// digits or ideographs is a path on that drive, and the backslash goes
// back. A path relative to a drive's own folder is hardly ever shown, and
// `A:B` (one letter after) stays.
constexpr size_t kDriveNameLeast = 2;
void RestoreDriveBackslashes(std::wstring* line) {
  std::wstring& s = *line;
  auto name = [&](size_t i) { return i < s.size() && (IsLatinOrDigit(s[i]) || IsIdeograph(s.substr(i, 2))); };
  for (size_t at = 1; at + 1 < s.size(); ++at) {
    if (s[at] != L':' || !IsAsciiUpper(s[at - 1])) continue;
    const bool alone = at == 1 || std::wstring(L" \t\"'(=").find(s[at - 2]) != std::wstring::npos;
    size_t length = 0;
    while (name(at + 1 + length)) ++length;
    if (alone && length >= kDriveNameLeast) s.insert(at + 1, 1, L'\\');
  }
}

// A pair of single quotes around Latin text of which one is read curly and
// the other straight is straight: no face draws a curly quote against a
// straight one, and the model reads the opening one of a monospaced 'Paid'
// as ‘. Both curly, or both straight, they stay: prose has ‘x’ and
// apostrophes.
void StraightenMixedSingleQuotes(std::wstring* line) {
  std::wstring& s = *line;
  auto single = [](wchar_t c) { return c == L'\'' || c == L'\u2018' || c == L'\u2019'; };
  for (size_t open = 0; open < s.size(); ++open) {
    if (!single(s[open])) continue;
    size_t close = open + 1;
    bool latin = true;
    while (close < s.size() && !single(s[close])) {
      if (s[close] > 0x7F) latin = false;
      ++close;
    }
    if (close == s.size()) break;
    const bool mixed = (s[open] == L'\'') != (s[close] == L'\'');
    if (latin && mixed && close > open + 1 && s[open] != L'\u2019' && s[close] != L'\u2018') {
      s[open] = L'\'';
      s[close] = L'\'';
    }
    open = close;
  }
}

// A letter whose capital is its small letter drawn larger (c, o, s, v, w,
// x, z) starts a word of kCapitalWordLetters or more letters all capitals
// but for it: it is a capital too (wHERE is WHERE). Other letters, and
// shorter words, stay (mRNA, vCPU).
void CapitaliseLookAlikeInitials(std::wstring* line) {
  std::wstring& s = *line;
  auto letter = [](wchar_t c) { return (c >= L'a' && c <= L'z') || IsAsciiUpper(c); };
  for (size_t start = 0; start < s.size();) {
    size_t end = start;
    while (end < s.size() && letter(s[end])) ++end;
    if (end == start) {
      ++start;
      continue;
    }
    const bool wordStart = start == 0 || !IsLatinOrDigit(s[start - 1]);
    const bool wordEnd = end == s.size() || !IsLatinOrDigit(s[end]);
    const bool capitals = std::all_of(s.begin() + static_cast<std::ptrdiff_t>(start) + 1,
                                      s.begin() + static_cast<std::ptrdiff_t>(end), IsAsciiUpper);
    if (wordStart && wordEnd && end - start >= kCapitalWordLetters && capitals &&
        std::wstring(kLookAlikeLetters).find(s[start]) != std::wstring::npos)
      s[start] = static_cast<wchar_t>(s[start] - L'a' + L'A');
    start = end;
  }
}

// A full-width sign of kLookAlikes: where several stand together, each
// takes its context from beyond the others.
bool IsFullWidthLookAlike(wchar_t c) {
  if (c < 0xFF00 && c != 0x3002) return false;
  for (const LookAlike& pair : kLookAlikes) {
    if (pair.read == c) return true;
  }
  return false;
}

constexpr wchar_t kFullWidthHyphen = 0xFF0D;
constexpr wchar_t kMouth = 0x53E3;  // 口, the square ideograph

// The model reads a hyphen set between spaces, as window titles and
// headings put it between two names, as the full-width hyphen: the spaces
// around it look like the wide cell of a full-width form. Screen text
// hardly ever uses the full-width hyphen itself, so each is a hyphen,
// spaced apart from an ideograph beside it ("设置 - 北风笔记") and joined
// to anything else ("2026-01").
std::wstring SetDashesApart(const std::wstring& line) {
  std::wstring out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != kFullWidthHyphen) {
      out += line[i];
      continue;
    }
    const bool ideographBefore = !out.empty() && IsIdeograph(std::wstring(1, out.back()));
    const bool ideographAfter = i + 1 < line.size() && IsIdeograph(line.substr(i + 1, 2));
    const bool apart = ideographBefore || ideographAfter;
    if (apart && !out.empty() && out.back() != L' ' && out.back() != L'\t') out += L' ';
    out += L'-';
    if (apart && i + 1 < line.size() && line[i + 1] != L' ' && line[i + 1] != L'\t') out += L' ';
  }
  return out;
}

// A check box drawn before its label is a square the model reads as 口.
// One that opens a cell, set apart from the label by a space, is the box,
// not text, and is dropped ("口 使用移动数据时也同步"). Text spaced out
// character by character ("口 罩 销 售") keeps it.
std::wstring DropCheckBoxes(const std::wstring& line) {
  std::wstring out;
  for (size_t start = 0; start <= line.size();) {
    size_t end = line.find(L'\t', start);
    if (end == std::wstring::npos) end = line.size();
    std::wstring cell = line.substr(start, end - start);
    const std::wstring label = cell.size() >= 3 ? cell.substr(2, 2) : std::wstring();
    const bool punctuation = IsCjkText(label) && !IsIdeograph(label);
    const bool spacedOut = IsIdeograph(label) && cell.size() > 3 && cell[3] == L' ';
    const bool box = !label.empty() && cell[0] == kMouth && cell[1] == L' ' && label[0] != L' ' && !punctuation &&
                     !spacedOut;
    if (box) cell.erase(0, 2);
    out += cell;
    if (end < line.size()) out += L'\t';
    start = end + 1;
  }
  return out;
}

}  // namespace

std::vector<PlacedChar> SettleCaseByHeight(const std::vector<PlacedChar>& chars, const InkProfile& ink) {
  if (ink.columnTop.size() != ink.columns.size()) return chars;
  // The glyphs: runs of ink columns, each the highest ink in it. The model
  // places a character only to a step of its output (up to half an advance
  // off), so characters are matched with glyphs by their order, where there
  // are as many of each.
  std::vector<int> glyphTops;
  for (size_t x = 0; x < ink.columns.size(); ++x) {
    if (!ink.columns[x]) continue;
    if (x == 0 || !ink.columns[x - 1]) glyphTops.push_back(ink.columnTop[x]);
    glyphTops.back() = std::min(glyphTops.back(), ink.columnTop[x]);
  }
  std::vector<size_t> glyphChars;  // the indices of the characters that are glyphs
  for (size_t i = 0; i < chars.size(); ++i)
    if (chars[i].text != L" ") glyphChars.push_back(i);
  if (glyphTops.empty() || glyphTops.size() != glyphChars.size()) return chars;
  // Ideographs part into several runs (和, 北), and may even out a pair of
  // letters run together: no line with any is matched.
  if (std::any_of(chars.begin(), chars.end(), [](const PlacedChar& c) { return IsCjkText(c.text); })) return chars;
  auto oneOf = [](const PlacedChar& c, const wchar_t* set) {
    return c.text.size() == 1 && std::wstring(set).find(c.text[0]) != std::wstring::npos;
  };
  std::vector<int> tall, small;
  for (size_t g = 0; g < glyphTops.size(); ++g) {
    const PlacedChar& c = chars[glyphChars[g]];
    if (oneOf(c, L"ABDEFGHJKLMNPQRTUYbdfhkl0123456789")) tall.push_back(glyphTops[g]);
    if (oneOf(c, L"aemnru")) small.push_back(glyphTops[g]);
  }
  if (tall.empty() || small.empty()) return chars;
  auto median = [](std::vector<int> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return static_cast<double>(v[v.size() / 2]);
  };
  const double tallTop = median(tall), smallTop = median(small);
  const double rise = smallTop - tallTop;
  if (rise < kCaseLeastRise * ink.height) return chars;
  std::vector<PlacedChar> settled = chars;
  for (size_t g = 0; g < glyphTops.size(); ++g) {
    const size_t i = glyphChars[g];
    PlacedChar& c = settled[i];
    const bool initial = i == 0 || !IsAlphanumeric(chars[i - 1].text);
    if (c.text.size() != 1 || !initial) continue;
    const wchar_t small = IsAsciiUpper(c.text[0]) ? static_cast<wchar_t>(c.text[0] - L'A' + L'a') : c.text[0];
    if (std::wstring(kLookAlikeLetters).find(small) == std::wstring::npos) continue;
    const wchar_t capital = static_cast<wchar_t>(small - L'a' + L'A');
    if (glyphTops[g] <= tallTop + kCaseDecisive * rise) c.text = std::wstring(1, capital);
    if (glyphTops[g] >= smallTop - kCaseDecisive * rise) c.text = std::wstring(1, small);
  }
  return settled;
}

std::vector<PlacedChar> CountTwinSigns(const std::vector<PlacedChar>& chars, const InkProfile& ink) {
  int first = -1, band = 0;
  std::vector<InkRun> runs;
  if (!GlyphsOf(ink, &first, &band, &runs)) return chars;
  auto twin = [](const PlacedChar& c) {
    return c.text.size() == 1 && std::wstring(kTwinSigns).find(c.text[0]) != std::wstring::npos;
  };
  auto shaped = [&](wchar_t sign, const InkRun& run) {
    if (run.to - run.from > kTwinWidest * band) return false;
    if (sign == L'.' || sign == L',') return run.top >= first + kUnderscoreLow * band;
    return run.bottom - run.top + 1 >= kTwinUpright * band;
  };
  const double likeness = std::max(1.0, kTwinLikeness * band);
  auto alike = [&](const InkRun& a, const InkRun& b) {
    return std::abs((a.to - a.from) - (b.to - b.from)) <= likeness && std::abs(a.top - b.top) <= likeness &&
           std::abs(a.bottom - b.bottom) <= likeness;
  };
  std::vector<PlacedChar> out;
  for (size_t i = 0; i < chars.size();) {
    if (!twin(chars[i]) || runs.empty()) {
      out.push_back(chars[i++]);
      continue;
    }
    size_t end = i;
    while (end < chars.size() && chars[end].text == chars[i].text) ++end;
    const size_t read = end - i;
    // The stretch between the glyphs of the characters on either side.
    size_t before = i, after = end;
    while (before > 0 && chars[before - 1].text == L" ") --before;
    while (after < chars.size() && chars[after].text == L" ") ++after;
    const bool left = before > 0, right = after < chars.size();
    const size_t leftGlyph = left ? NearestRun(runs, chars[before - 1].centre) : 0;
    const size_t rightGlyph = right ? NearestRun(runs, chars[after].centre) : runs.size();
    size_t from = left ? leftGlyph + 1 : 0, to = rightGlyph;
    const wchar_t sign = chars[i].text[0];
    while (from < to && !shaped(sign, runs[from])) ++from;
    while (to > from && !shaped(sign, runs[to - 1])) --to;
    bool counted = to > from && to - from > read;
    for (size_t r = from; counted && r < to; ++r) counted = shaped(sign, runs[r]) && alike(runs[from], runs[r]);
    // Beside a glyph alike too, whose glyph is whose is unclear; an
    // ideograph parts into several runs (和 into 禾 and 口), and the one its
    // centre is nearest says nothing of where it ends.
    if (counted && left) counted = !alike(runs[leftGlyph], runs[from]) && !IsCjkText(chars[before - 1].text);
    if (counted && right) counted = !alike(runs[rightGlyph], runs[from]) && !IsCjkText(chars[after].text);
    if (counted) {
      for (size_t r = from; r < to; ++r) out.push_back({chars[i].text, (runs[r].from + runs[r].to) / 2.0});
    } else {
      out.insert(out.end(), chars.begin() + static_cast<std::ptrdiff_t>(i),
                 chars.begin() + static_cast<std::ptrdiff_t>(end));
    }
    i = end;
  }
  return out;
}

std::vector<PlacedChar> NarrowFullWidthSigns(const std::vector<PlacedChar>& chars, const InkProfile& ink) {
  int first = -1, band = 0;
  std::vector<InkRun> runs;
  if (!GlyphsOf(ink, &first, &band, &runs)) return chars;
  std::vector<PlacedChar> out = chars;
  for (PlacedChar& c : out) {
    if (c.text.size() != 1 || !IsFullWidthLookAlike(c.text[0]) || runs.empty()) continue;
    // The sign's own run: narrow, and where the model placed it.
    const size_t own = NearestRun(runs, c.centre);
    const InkRun& run = runs[own];
    if (own == 0 || own + 1 == runs.size() || run.to - run.from > kTwinWidest * band ||
        DistanceToRun(run, c.centre) > band / 4.0)
      continue;
    if (runs[own + 1].from - runs[own - 1].to >= kFullWidthLeast * band) continue;
    for (const LookAlike& pair : kLookAlikes)
      if (pair.read == c.text[0]) c.text = std::wstring(1, pair.meant);
  }
  return out;
}

bool IsEuroSign(const InkProfile& ink, int from, int to, int top, int bottom) {
  const int width = to - from, height = bottom - top + 1;
  if (!WithinPixels(ink, from, to, top, bottom) || height < kEuroLeastRows || width < kEuroNarrowest * height ||
      width > kEuroWidest * height)
    return false;
  // Each row's first and last ink, and the ink that runs on from the first.
  std::vector<int> first(static_cast<size_t>(height), width), last(static_cast<size_t>(height), -1);
  std::vector<int> run(static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    const std::vector<std::pair<int, int>> spans = InkSpansOfRow(ink, from, to, top + y);
    if (spans.empty()) continue;
    const size_t row = static_cast<size_t>(y);
    first[row] = spans.front().first;
    last[row] = spans.back().second - 1;
    run[row] = spans.front().second - spans.front().first;
  }
  const int lo = static_cast<int>(std::lround(kEuroMiddle * height));
  const int hi = static_cast<int>(std::lround((1 - kEuroMiddle) * height));
  if (hi <= lo) return false;
  std::vector<int> middle(first.begin() + lo, first.begin() + hi);
  std::nth_element(middle.begin(), middle.begin() + static_cast<std::ptrdiff_t>(middle.size() / 2), middle.end());
  const int curve = middle[middle.size() / 2];
  // The bars: runs of rows on end.
  std::vector<std::pair<int, int>> bars;
  for (int y = lo; y < hi; ++y) {
    const size_t row = static_cast<size_t>(y);
    if (first[row] > curve - 1 || run[row] < kEuroBarLeast * width) continue;
    if (!bars.empty() && bars.back().second == y - 1) bars.back().second = y;
    else bars.push_back({y, y});
  }
  if (bars.size() != 2 || bars[1].first - bars[0].second < 2) return false;
  for (int y = bars[0].second + 1; y < bars[1].first; ++y)
    if (last[static_cast<size_t>(y)] > kEuroOpenMost * width) return false;
  if (first.front() < curve + 1 || first.back() < curve + 1) return false;
  const int arm = std::max(1, static_cast<int>(kEuroArmRows * height));
  const int topReach = *std::max_element(last.begin(), last.begin() + arm);
  const int bottomReach = *std::max_element(last.end() - arm, last.end());
  return topReach >= kEuroArmLeast * width && bottomReach >= kEuroArmLeast * width;
}

bool IsCopyrightSign(const InkProfile& ink, int from, int to, int top, int bottom) {
  const int width = to - from, height = bottom - top + 1;
  if (!WithinPixels(ink, from, to, top, bottom) || height < kEuroLeastRows || width < kCopyrightNarrowest * height ||
      width > kCopyrightWidest * height)
    return false;
  auto runsOfRow = [&](int y) { return InkSpansOfRow(ink, from, to, top + y); };
  // The ring's round top and bottom: one run clear of the corners.
  for (int y : {0, height - 1}) {
    const std::vector<std::pair<int, int>> row = runsOfRow(y);
    const int margin = static_cast<int>(std::floor(kCopyrightCorner * width));
    if (row.size() != 1 || row[0].first < margin || row[0].second > width - margin) return false;
  }
  // Across the middle, the ring's two sides and the letter within.
  int crossed = 0;
  for (int y = 1; y + 1 < height; ++y) {
    const std::vector<std::pair<int, int>> row = runsOfRow(y);
    if (row.size() >= 3 && row.front().first <= 1 && row.back().second >= width - 1) ++crossed;
  }
  return crossed >= kCopyrightLeastCrossed;
}

std::vector<PlacedChar> ReadUnreadUnderscores(const std::vector<PlacedChar>& chars, const InkProfile& ink) {
  int first = -1, band = 0;
  std::vector<InkRun> runs;
  if (chars.empty() || !GlyphsOf(ink, &first, &band, &runs)) return chars;
  const std::vector<const PlacedChar*> readAs = ReadAs(chars, runs);
  std::vector<PlacedChar> out = chars;
  for (size_t r = 1; r + 1 < runs.size(); ++r) {
    const InkRun& run = runs[r];
    const bool flat =
        run.top >= first + kUnderscoreLow * band && run.bottom - run.top + 1 <= kUnreadUnderscoreThickest * band;
    if (readAs[r] || !readAs[r - 1] || !readAs[r + 1] || !flat || run.to - run.from < kUnderscoreLeastWidth * band)
      continue;
    InsertInOrder(&out, {L"_", (run.from + run.to) / 2.0});
  }
  return out;
}

std::vector<PlacedChar> ReadUnkeyedSigns(const std::vector<PlacedChar>& chars, const InkProfile& ink) {
  int first = -1, band = 0;
  std::vector<InkRun> runs;
  if (chars.empty() || !GlyphsOf(ink, &first, &band, &runs)) return chars;
  const std::vector<const PlacedChar*> readAs = ReadAs(chars, runs);
  auto digit = [&](size_t r) { return readAs[r] && IsDigit(readAs[r]->text); };
  // Whether the characters read after x, across at most a space, are a
  // year (19xx, 20xx).
  auto yearAfter = [&](double x) {
    std::wstring next;
    for (const PlacedChar& c : chars)
      if (c.centre > x && c.text != L" " && next.size() < 5) next += c.text;
    const bool digits = next.size() >= 4 && std::all_of(next.begin(), next.begin() + 4, IsAsciiDigit);
    return digits && (next.size() == 4 || !IsAsciiDigit(next[4])) &&
           (next.rfind(L"19", 0) == 0 || next.rfind(L"20", 0) == 0);
  };
  std::vector<PlacedChar> out = chars;
  for (size_t r = 0; r < runs.size(); ++r) {
    const InkRun& run = runs[r];
    const bool circle = readAs[r] && readAs[r]->text == L"\u25CB";
    if ((readAs[r] && !circle) || run.bottom - run.top + 1 < kUnkeyedLeastHeight * band) continue;
    const bool beforeDigit = r + 1 < runs.size() && digit(r + 1);
    // After a digit across at most a space: no character read in between.
    bool afterDigit = r > 0 && digit(r - 1);
    if (afterDigit)
      for (const PlacedChar& c : chars)
        if (c.text != L" " && c.centre > readAs[r - 1]->centre && c.centre < run.from) afterDigit = false;
    std::wstring sign;
    if (yearAfter(run.to) && IsCopyrightSign(ink, run.from, run.to, run.top, run.bottom)) sign = L"\u00A9";
    else if (!circle && (beforeDigit || afterDigit) && IsEuroSign(ink, run.from, run.to, run.top, run.bottom))
      sign = L"\u20AC";
    if (sign.empty()) continue;
    if (circle) {
      for (PlacedChar& c : out)
        if (c.centre == readAs[r]->centre && c.text == readAs[r]->text) c.text = sign;
      continue;
    }
    InsertInOrder(&out, {sign, (run.from + run.to) / 2.0});
  }
  return out;
}

std::vector<PlacedChar> StraightenMonospacedQuotes(const std::vector<PlacedChar>& chars) {
  LineAdvance measured;
  if (!MeasureAdvance(chars, &measured) || !measured.known || measured.proportional) return chars;
  std::vector<PlacedChar> out = chars;
  auto single = [](const std::wstring& t) { return t == L"'" || t == L"\u2018" || t == L"\u2019"; };
  for (size_t open = 0; open < out.size(); ++open) {
    if (!single(out[open].text)) continue;
    size_t close = open + 1;
    bool latin = true;
    for (; close < out.size() && !single(out[close].text); ++close)
      latin = latin && out[close].text.size() == 1 && out[close].text[0] <= 0x7F;
    if (close == out.size()) break;
    if (latin && close > open + 1 && out[open].text == L"\u2018" && out[close].text == L"\u2019")
      out[open].text = out[close].text = L"'";
    open = close;
  }
  return out;
}

std::vector<PlacedChar> CountUnderscores(const std::vector<PlacedChar>& chars, const InkProfile& ink) {
  int first = -1, last = -1;
  const int width = static_cast<int>(ink.columns.size());
  if (!InkBand(ink, &first, &last) || ink.columnTop.size() != ink.columns.size()) return chars;
  const int band = last - first + 1;
  const double lowTop = first + kUnderscoreLow * band;
  auto low = [&](int x) {
    return x >= 0 && x < width && ink.columns[static_cast<size_t>(x)] && ink.columnTop[static_cast<size_t>(x)] >= lowTop;
  };
  // The width of one underscore: in monospaced text it fills the advance;
  // in proportional text it is narrower than most letters, about half the
  // font's size.
  LineAdvance measured;
  if (!MeasureAdvance(chars, &measured)) return chars;
  const double advance = measured.advance;
  const bool proportional = measured.proportional;
  const double underscore = proportional ? std::min(advance, kUnderscoreWidth * band) : advance;
  if (underscore < kUnderscoreLeastWidth * band) return chars;
  const int reach = static_cast<int>(underscore / 2);
  std::vector<PlacedChar> out;
  for (size_t i = 0; i < chars.size();) {
    if (chars[i].text != L"_") {
      out.push_back(chars[i++]);
      continue;
    }
    // The run of low columns the underscore stands on.
    const int at = static_cast<int>(std::floor(chars[i].centre));
    int x = -1;
    for (int d = 0; d <= reach && x < 0; ++d) {
      if (low(at - d)) x = at - d;
      else if (low(at + d)) x = at + d;
    }
    if (x < 0) {
      out.push_back(chars[i++]);
      continue;
    }
    int from = x, to = x + 1;
    while (low(from - 1)) --from;
    while (low(to)) ++to;
    // The underscores the model read over that run.
    size_t end = i;
    while (end < chars.size() && chars[end].text == L"_" && chars[end].centre >= from - reach &&
           chars[end].centre < to + reach)
      ++end;
    const int length = to - from;
    const int read = static_cast<int>(end - i);
    const int count = std::max(read, static_cast<int>(std::lround(length / underscore)));
    for (int k = 0; k < count; ++k) out.push_back({L"_", from + (k + 0.5) * length / count});
    i = end;
  }
  return out;
}

std::wstring JoinWithWordSpaces(const std::vector<PlacedChar>& chars, const InkProfile& ink) {
  std::wstring out;
  const PlacedChar* previous = nullptr;  // the last non-space character
  bool spoken = false;                   // the model wrote a space since then
  for (const PlacedChar& c : chars) {
    if (c.text == L" ") {
      spoken = previous != nullptr;
      continue;
    }
    if (previous) {
      const double ratio = SpaceGapRatio(previous->text, c.text);
      const bool wide =
          ratio > 0 && ink.height > 0 && WidestGap(ink.columns, previous->centre, c.centre) >= ratio * ink.height;
      const bool neitherCjk = !IsCjkText(previous->text) && !IsCjkText(c.text);
      if (wide || (spoken && neitherCjk)) out += L' ';
    }
    out += c.text;
    previous = &c;
    spoken = false;
  }
  return out;
}

std::wstring MapLookAlikes(const std::wstring& line) {
  std::wstring out = line;
  // The nearest character that is not a space, within the cell or across
  // the tabs between cells; 0 where there is none. Full-width look-alikes
  // next to each other ("，（", "））") are passed over: their context is
  // what stands beyond them.
  auto neighbour = [&line](size_t at, int direction, bool acrossCells) -> unsigned {
    for (long i = static_cast<long>(at) + direction; i >= 0 && i < static_cast<long>(line.size()); i += direction) {
      if (direction < 0 && i > 0 && IsLowSurrogate(line[i]) && IsHighSurrogate(line[i - 1])) --i;  // a pair's start
      const wchar_t c = line[static_cast<size_t>(i)];
      if (c == L'\t' && !acrossCells) return 0;
      if (c == L' ' || c == L'\t' || IsFullWidthLookAlike(c)) continue;
      return CodePointAt(line, static_cast<size_t>(i));
    }
    return 0;
  };
  for (size_t i = 0; i < line.size(); ++i) {
    for (const LookAlike& pair : kLookAlikes) {
      if (line[i] != pair.read) continue;
      unsigned before = neighbour(i, -1, false), after = neighbour(i, +1, false);
      if (before == 0 && after == 0) {  // a cell of its own: the row around it
        before = neighbour(i, -1, true);
        after = neighbour(i, +1, true);
      }
      if (IsCjkCodePoint(before) || IsCjkCodePoint(after)) break;
      const bool ascii = (before > L' ' && before < 0x7F) || (after > L' ' && after < 0x7F);
      const bool alone = before == 0 && after == 0 && line[i] >= 0xFF00;
      if (ascii || alone) out[i] = pair.meant;
      break;
    }
  }
  SettleOsAndZeros(&out);
  CapitaliseLookAlikeInitials(&out);
  StraightenMixedSingleQuotes(&out);
  MendMisreadWords(&out);
  RestoreDriveBackslashes(&out);
  return DropCheckBoxes(SetDashesApart(out));
}

void SettleBlockPunctuation(std::vector<std::wstring>* lines) {
  // Chinese where its ideographs outnumber its Latin words (runs of letters).
  size_t ideographs = 0, words = 0;
  for (const std::wstring& line : *lines) {
    for (size_t i = 0; i < line.size(); ++i) {
      const bool letter = IsLatinOrDigit(line[i]) && !IsAsciiDigit(line[i]);
      if (IsIdeograph(line.substr(i, 2))) ++ideographs;
      else if (letter && (i == 0 || !IsLatinOrDigit(line[i - 1]) || IsAsciiDigit(line[i - 1]))) ++words;
    }
  }
  const bool chinese = ideographs > words;
  bool quoteOpen = false;  // a “ not closed yet, on this line or one before
  bool runsOn = false;     // the line before ended with an ideograph: its sentence goes on
  for (std::wstring& line : *lines) {
    for (wchar_t& c : line) {
      if (c == L'\u201C') quoteOpen = true;
      else if (c == L'\u201D') quoteOpen = false;
      else if (c == L'"' && quoteOpen) {
        c = L'\u201D';
        quoteOpen = false;
      }
    }
    for (size_t i = 0; i < line.size(); ++i) {
      const bool ideographAfter = i + 1 < line.size() && IsIdeograph(line.substr(i + 1, 2));
      if (chinese && ideographAfter && line[i] == L',') line[i] = L'\uFF0C';
      if (chinese && ideographAfter && line[i] == L';') line[i] = L'\uFF1B';
      if (line[i] != L'\u4E36') continue;
      // The spaces set beside it as beside an ideograph go with it.
      const size_t before = i == 0 ? std::wstring::npos : line.find_last_not_of(L' ', i - 1);
      const size_t after = line.find_first_not_of(L' ', i + 1);
      if (before == std::wstring::npos || after == std::wstring::npos || !IsIdeograph(line.substr(before, 1)) ||
          !IsIdeograph(line.substr(after, 2)))
        continue;
      line.replace(before + 1, after - before - 1, 1, L'\u3001');
      i = before + 1;
    }
    const size_t last = line.find_last_not_of(L" \t");
    if (last == std::wstring::npos) continue;
    const bool hasIdeograph = std::any_of(line.begin(), line.end(), [](wchar_t c) {
      return IsIdeograph(std::wstring(1, c));
    });
    // A sentence's full stop, comma or semicolon read as its Latin
    // look-alike after Latin at the line's end.
    const bool afterLatin = last > 0 && (IsLatinOrDigit(line[last - 1]) || line[last - 1] == L'%');
    if (chinese && afterLatin && (hasIdeograph || runsOn)) {
      if (line[last] == L'.') line[last] = L'\u3002';
      if (line[last] == L',') line[last] = L'\uFF0C';
      if (line[last] == L';') line[last] = L'\uFF1B';
    }
    runsOn = IsIdeograph(line.substr(last, 1)) || (last > 0 && IsLowSurrogate(line[last]) &&
                                                   IsIdeograph(line.substr(last - 1, 2)));
  }
  // A straight quote that opens a ” is “, read from the block's end back.
  bool quoteCloses = false;  // a ” not opened yet, on this line or one after
  for (auto line = lines->rbegin(); line != lines->rend(); ++line) {
    for (auto c = line->rbegin(); c != line->rend(); ++c) {
      if (*c == L'\u201D') quoteCloses = true;
      else if (*c == L'\u201C') quoteCloses = false;
      else if (*c == L'"' && quoteCloses) {
        *c = L'\u201C';
        quoteCloses = false;
      }
    }
  }
}
