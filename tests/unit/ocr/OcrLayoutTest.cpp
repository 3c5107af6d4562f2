// Reading order on hand-made box layouts: the boxes a page of each kind
// gives (lines of 20 px boxes, 24 px apart, as 14 px text is detected), and
// the text the recogniser prints for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "ocr/OcrDetect.h"
#include "ocr/OcrLayout.h"

namespace {

struct Placed {
  int left, top, right, bottom;
  std::wstring text;
};

using Layout = std::vector<Placed>;

// Lines of boxes 20 tall, `pitch` apart from `top`, from left to right, one
// per text.
Layout Lines(int left, int right, int top, int pitch, const std::vector<std::wstring>& texts) {
  Layout out;
  for (size_t i = 0; i < texts.size(); ++i) {
    const int y = top + static_cast<int>(i) * pitch;
    out.push_back({left, y, right, y + 20, texts[i]});
  }
  return out;
}

Layout operator+(Layout a, const Layout& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Numbered texts: prefix1, prefix2, ...
std::vector<std::wstring> Numbered(const std::wstring& prefix, int count) {
  std::vector<std::wstring> out;
  for (int i = 1; i <= count; ++i) out.push_back(prefix + std::to_wstring(i));
  return out;
}

// The texts joined by "\r\n".
std::wstring Block(const std::vector<std::wstring>& lines) {
  std::wstring out;
  for (const std::wstring& line : lines) out += (out.empty() ? L"" : L"\r\n") + line;
  return out;
}

// Blocks joined by an empty line.
std::wstring Blocks(const std::vector<std::wstring>& blocks) {
  std::wstring out;
  for (const std::wstring& block : blocks) out += (out.empty() ? L"" : L"\r\n\r\n") + block;
  return out;
}

struct LayoutCase {
  const char* name;
  Layout boxes;
  std::wstring text;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// A chat: messages of two lines, alternately on the left and on the right,
// 70 px apart.
Layout Chat(int leftFrom, int leftTo, int rightFrom, int rightTo) {
  Layout out;
  for (int m = 0; m < 4; ++m) {
    const bool left = m % 2 == 0;
    out = out + Lines(left ? leftFrom : rightFrom, left ? leftTo : rightTo, m * 70, 24,
                      {L"m" + std::to_wstring(m + 1) + L"a", L"m" + std::to_wstring(m + 1) + L"b"});
  }
  return out;
}

const std::wstring kChatText = Blocks({L"m1a\r\nm1b", L"m2a\r\nm2b", L"m3a\r\nm3b", L"m4a\r\nm4b"});

const LayoutCase kLayouts[] = {
    {"NoBoxes", {}, L""},
    {"OneLine", {{5, 5, 300, 25, L"only"}}, L"only"},
    {"WordsCloseTogetherAreOneCell",
     // Gaps of 6: less than a third of a line height.
     {{0, 10, 50, 30, L"a"}, {56, 10, 100, 30, L"b"}, {106, 11, 150, 31, L"c"}},
     L"a b c"},
    {"LinesOfAParagraphAreOneBlock", Lines(10, 600, 0, 24, {L"a", L"b", L"c"}), Block({L"a", L"b", L"c"})},
    {"ParagraphsApartAreBlocks",
     Lines(10, 600, 0, 24, {L"a", L"b"}) + Lines(10, 600, 90, 24, {L"c", L"d"}),
     Blocks({L"a\r\nb", L"c\r\nd"})},
    {"TwoColumnsWithAlignedLines",
     Lines(20, 460, 0, 24, Numbered(L"L", 6)) + Lines(520, 960, 0, 24, Numbered(L"R", 6)),
     Blocks({Block(Numbered(L"L", 6)), Block(Numbered(L"R", 6))})},
    {"TwoColumnsOfShortSentencesOnOneGrid",
     // Lines of 10 to 14 line heights that do not fill their columns, on one
     // grid: a page of two lists of sentences, not a table.
     Lines(20, 300, 0, 30, {L"L1", L"L2"}) + Lines(20, 240, 60, 30, {L"L3", L"L4"}) +
         Lines(20, 280, 120, 30, {L"L5"}) + Lines(600, 820, 0, 30, {L"R1", L"R2", L"R3"}) +
         Lines(600, 880, 90, 30, {L"R4", L"R5"}),
     Blocks({Block(Numbered(L"L", 5)), Block(Numbered(L"R", 5))})},
    {"TwoColumnsWithLinesBetweenTheOthers",
     Lines(20, 460, 0, 24, Numbered(L"L", 6)) + Lines(520, 960, 11, 24, Numbered(L"R", 6)),
     Blocks({Block(Numbered(L"L", 6)), Block(Numbered(L"R", 6))})},
    {"ThreeColumns",
     Lines(20, 340, 0, 24, Numbered(L"A", 5)) + Lines(380, 700, 5, 24, Numbered(L"B", 5)) +
         Lines(740, 1060, 0, 24, Numbered(L"C", 4)),
     Blocks({Block(Numbered(L"A", 5)), Block(Numbered(L"B", 5)), Block(Numbered(L"C", 4))})},
    {"HeadingAcrossTwoColumns",
     Layout{{20, 0, 900, 36, L"Heading"}} + Lines(20, 460, 60, 24, Numbered(L"L", 5)) +
         Lines(520, 960, 60, 24, Numbered(L"R", 5)),
     Blocks({L"Heading", Block(Numbered(L"L", 5)), Block(Numbered(L"R", 5))})},
    {"ThreeColumnsFirstLinesOnOneRowTheRestStaggered",
     // The first line of each column on one row; below, each column's
     // lines at its own pitch, so no height is free across the page before
     // the columns part.
     Lines(20, 340, 0, 22, Numbered(L"A", 7)) + Lines(380, 700, 0, 31, Numbered(L"B", 5)) +
         Lines(740, 1060, 0, 27, Numbered(L"C", 6)),
     Blocks({Block(Numbered(L"A", 7)), Block(Numbered(L"B", 5)), Block(Numbered(L"C", 6))})},
    {"TitleInTheCornerAboveColumns",
     // A short title far left of the columns: no column of its own, it is
     // read first, with the column it stands over.
     Layout{{0, 0, 80, 20, L"Title"}} + Lines(200, 600, 60, 24, Numbered(L"L", 4)) +
         Lines(660, 1060, 72, 24, Numbered(L"R", 4)),
     Blocks({L"Title", Block(Numbered(L"L", 4)), Block(Numbered(L"R", 4))})},
    {"CardsSideBySideWithLinksBelow",
     // Three cards of wrapped text (two lines filling the card, a shorter
     // last one) on one grid, then links at the page's margin, under the
     // first card only: the cards are columns, the links come after all of
     // them.
     Lines(20, 300, 0, 24, {L"a1", L"a2"}) + Layout{{20, 48, 200, 68, L"a3"}} + Lines(360, 640, 0, 24, {L"b1", L"b2"}) +
         Layout{{360, 48, 500, 68, L"b3"}} + Lines(700, 980, 0, 24, {L"c1", L"c2"}) +
         Layout{{700, 48, 880, 68, L"c3"}} + Lines(0, 270, 120, 30, {L"link1", L"link2"}),
     Blocks({Block({L"a1", L"a2", L"a3"}), Block({L"b1", L"b2", L"b3"}), Block({L"c1", L"c2", L"c3"}),
             Block({L"link1", L"link2"})})},
    {"CardsWithHeadingsOfUnequalLengthAndLinksBelow",
     // The first card's heading takes two lines, so its lines do not line
     // up with the other cards'; the links at the page's margin under it
     // still come after all the cards.
     Lines(20, 240, 0, 34, {L"ah1", L"ah2"}) + Lines(20, 300, 72, 24, {L"a1", L"a2", L"a3"}) +
         Layout{{360, 0, 580, 28, L"bh"}, {700, 0, 920, 28, L"ch"}} + Lines(360, 640, 34, 24, {L"b1", L"b2", L"b3"}) +
         Lines(700, 980, 34, 24, {L"c1", L"c2", L"c3"}) + Lines(0, 250, 200, 30, {L"link1", L"link2"}),
     Blocks({Block({L"ah1", L"ah2", L"a1", L"a2", L"a3"}), Block({L"bh", L"b1", L"b2", L"b3"}),
             Block({L"ch", L"c1", L"c2", L"c3"}), Block({L"link1", L"link2"})})},
    {"RowOfButtonsOverCards",
     // Two buttons over the first of three cards, a gap between.
     Layout{{20, 0, 80, 20, L"B1"}, {100, 0, 180, 20, L"B2"}} + Lines(20, 300, 60, 24, {L"a1", L"a2"}) +
         Layout{{20, 108, 200, 128, L"a3"}} + Lines(360, 640, 60, 24, {L"b1", L"b2"}) +
         Layout{{360, 108, 500, 128, L"b3"}} + Lines(700, 980, 60, 24, {L"c1", L"c2"}) +
         Layout{{700, 108, 880, 128, L"c3"}},
     Blocks({L"B1\tB2", Block({L"a1", L"a2", L"a3"}), Block({L"b1", L"b2", L"b3"}), Block({L"c1", L"c2", L"c3"})})},
    {"ColumnEndsWithAParagraphUnderTheOtherColumnsEnd",
     // Both columns' first paragraphs end on one row; the left column goes
     // on, after a paragraph's gap, at its own margin.
     Lines(20, 460, 0, 24, Numbered(L"L", 3)) + Lines(20, 460, 100, 24, {L"L4", L"L5"}) +
         Lines(520, 960, 0, 24, Numbered(L"R", 3)),
     Blocks({Block(Numbered(L"L", 3)), Block({L"L4", L"L5"}), Block(Numbered(L"R", 3))})},
    {"SidebarWhoseEntriesComeNearTheLinesBeside",
     // Entries 30 apart beside lines 24 apart: every fifth line and fourth
     // entry share a row, the others are off by 6 to 12.
     Lines(10, 90, 0, 30, Numbered(L"nav", 5)) + Lines(200, 900, 0, 24, Numbered(L"text", 6)),
     Blocks({Block(Numbered(L"nav", 5)), Block(Numbered(L"text", 6))})},
    {"HeadingCentredOverTheGutter",
     // A heading in the middle of the page, over the gutter and part of the
     // right column, above two columns of lines.
     Layout{{360, 0, 800, 36, L"Heading"}} + Lines(20, 420, 70, 30, Numbered(L"L", 4)) +
         Lines(700, 1100, 70, 30, Numbered(L"R", 4)),
     Blocks({L"Heading", Block(Numbered(L"L", 4)), Block(Numbered(L"R", 4))})},
    {"SidebarBesideContent",
     // Short entries 32 apart beside running text 24 apart.
     Lines(10, 110, 0, 32, Numbered(L"nav", 5)) + Lines(200, 900, 0, 24, Numbered(L"text", 8)),
     Blocks({Block(Numbered(L"nav", 5)), Block(Numbered(L"text", 8))})},
    {"ChatSidesApart", Chat(20, 400, 600, 1000), kChatText},
    {"ChatSidesOverlapping", Chat(20, 700, 400, 1000), kChatText},
    {"TwoColumnsDoubleSpacedTakingTurns",
     // Lines 40 apart, the right column's half a pitch lower: no line at
     // the height of another, but they follow one another closely; two
     // columns, not a chat.
     Lines(20, 460, 0, 40, Numbered(L"L", 5)) + Lines(520, 960, 20, 40, Numbered(L"R", 5)),
     Blocks({Block(Numbered(L"L", 5)), Block(Numbered(L"R", 5))})},
    {"ChatBesideAListOfConversations",
     // The list is read first; the messages, left and right with a time
     // between them, take turns and are read top to bottom, although a
     // time stands as close above a message as a line of it would.
     Lines(10, 200, 0, 30, Numbered(L"chat", 8)) +
         Layout{{640, 0, 720, 20, L"t1"}, {300, 26, 560, 46, L"m1"}, {800, 100, 1100, 120, L"m2"},
                {640, 170, 720, 190, L"t2"}, {300, 196, 560, 216, L"m3"}, {800, 270, 1100, 290, L"m4"}},
     Blocks({Block(Numbered(L"chat", 8)), Block({L"t1", L"m1", L"m2", L"t2", L"m3", L"m4"})})},
    {"FormOfLabelsAndValues",
     Lines(20, 120, 0, 36, {L"Name", L"Email", L"Proxy", L"Port"}) +
         Lines(300, 700, 0, 36, {L"Ann", L"ann@example.com", L"proxy.local", L"8080"}),
     Block({L"Name\tAnn", L"Email\tann@example.com", L"Proxy\tproxy.local", L"Port\t8080"})},
    {"SidebarBesideAForm",
     // Entries 40 apart beside a form's rows 36 apart: three of eight
     // entries share a row with a label; the sidebar is read first, the
     // form stays rows of a label and its value.
     Lines(10, 90, 0, 40, Numbered(L"nav", 8)) + Lines(200, 300, 16, 36, Numbered(L"label", 8)) +
         Lines(500, 700, 16, 36, Numbered(L"value", 8)),
     Blocks({Block(Numbered(L"nav", 8)),
             Block({L"label1\tvalue1", L"label2\tvalue2", L"label3\tvalue3", L"label4\tvalue4", L"label5\tvalue5",
                    L"label6\tvalue6", L"label7\tvalue7", L"label8\tvalue8"})})},
    {"TableWithAnEmptyCell",
     Lines(20, 120, 0, 30, {L"Order", L"1001", L"1002", L"1003"}) +
         Lines(200, 300, 0, 30, {L"Date", L"05-01", L"05-02"}) +  // nothing on the last row
         Lines(400, 500, 0, 30, {L"Qty", L"3", L"12", L"7"}) + Lines(600, 700, 0, 30, {L"Sum", L"9.00", L"36.00", L"21.00"}),
     Block({L"Order\tDate\tQty\tSum", L"1001\t05-01\t3\t9.00", L"1002\t05-02\t12\t36.00", L"1003\t\t7\t21.00"})},
    {"ALookAlikeAloneInACellTakesItsRowsContext",
     // A listing's row whose zero, drawn with a bar in a monospaced face,
     // was read as theta in a box of its own.
     Lines(0, 100, 0, 30, {L"tmpfs", L"udev"}) + Lines(200, 300, 0, 30, {L"7.8G", L"1.6G"}) +
         Lines(400, 420, 0, 30, {L"\u03B8", L"0"}) + Lines(600, 700, 0, 30, {L"7.8G", L"1.6G"}),
     Block({L"tmpfs\t7.8G\t0\t7.8G", L"udev\t1.6G\t0\t1.6G"})},
    {"APunctuationMarkTakesItsBlocksContext",
     // A paragraph's closing quote and full stop read as their Latin
     // look-alikes after Latin text, the quote opened and the sentence run
     // on from the line before.
     Lines(0, 600, 0, 30, {L"\u5982\u201C\u62A5\u544A (WS-0417", L"2026-01-07).docx\"\u3002\u7248\u672C\u4E3A",
                           L"3.2.1."}),
     Block({L"\u5982\u201C\u62A5\u544A (WS-0417", L"2026-01-07).docx\u201D\u3002\u7248\u672C\u4E3A",
            L"3.2.1\u3002"})},
    {"LogLinesWithFieldsPaddedToLineUp",
     // A terminal's log: a time and a level, then two spaces (a gap of one
     // line height), then the message. Each line stays whole.
     Layout{{0, 0, 200, 20, L"t1 INFO"}, {220, 0, 900, 20, L"m1"}, {0, 24, 200, 44, L"t2 WARN"},
            {220, 24, 700, 44, L"m2"}, {0, 48, 200, 68, L"t3 INFO"}, {220, 48, 950, 68, L"m3"}},
     Block({L"t1 INFO m1", L"t2 WARN m2", L"t3 INFO m3"})},
    {"LogLinesOneOfThemWithoutThePadding",
     // A longer level leaves one space only: that line crosses the gap the
     // others leave, and no columns are read into the lines around it.
     Layout{{0, 0, 200, 20, L"t1 INFO"}, {220, 0, 900, 20, L"m1"}, {0, 24, 200, 44, L"t2 INFO"},
            {220, 24, 700, 44, L"m2"}, {0, 48, 214, 68, L"t3 ERROR"}, {220, 48, 950, 68, L"m3"},
            {0, 72, 200, 92, L"t4 INFO"}, {220, 72, 800, 92, L"m4"}},
     Block({L"t1 INFO\tm1", L"t2 INFO\tm2", L"t3 ERROR m3", L"t4 INFO\tm4"})},
    {"ButtonsOverCardsWithHeadings",
     // Buttons, a gap, then three cards: a heading close above three lines.
     // The headings' row alone shows a gap under the second button that the
     // first card's lines close; each card is read with its heading.
     Layout{{20, 0, 180, 20, L"Start"}, {220, 0, 330, 20, L"Watch"}, {20, 60, 120, 80, L"Fast"},
            {360, 60, 480, 80, L"Works"}, {700, 60, 820, 80, L"Safe"}} +
         Lines(20, 300, 84, 24, Numbered(L"f", 3)) + Lines(360, 640, 84, 24, Numbered(L"w", 3)) +
         Lines(700, 980, 84, 24, Numbered(L"s", 3)),
     Blocks({L"Start\tWatch", Block({L"Fast", L"f1", L"f2", L"f3"}), Block({L"Works", L"w1", L"w2", L"w3"}),
             Block({L"Safe", L"s1", L"s2", L"s3"})})},
    {"StatusBarUnderASidebarAndAnEditor",
     // The status bar's cells fall in both columns, one of them across the
     // middle of the gutter: it is read after the columns.
     Lines(10, 120, 0, 30, Numbered(L"file", 5)) + Lines(300, 900, 0, 24, Numbered(L"code", 10)) +
         Layout{{10, 400, 60, 420, L"main"}, {100, 400, 160, 420, L"Ln 2"}, {190, 400, 260, 420, L"Spaces"},
                {360, 400, 420, 420, L"UTF-8"}},
     Blocks({Block(Numbered(L"file", 5)), Block(Numbered(L"code", 10)), L"main\tLn 2\tSpaces\tUTF-8"})},
    {"SidebarTitleBesideAnEditorsTabs",
     // The sidebar's title and the editor's tabs on one row above them; a
     // tab reaches across the gutter between line numbers and code. Each
     // side is read with its own title.
     Layout{{10, 0, 90, 20, L"FILES"}, {300, 0, 380, 20, L"a.py"}, {420, 0, 500, 20, L"b.py"}} +
         Lines(10, 120, 30, 30, Numbered(L"file", 5)) + Lines(280, 300, 40, 24, Numbered(L"", 8)) +
         Lines(320, 900, 40, 24, Numbered(L"code", 8)),
     Blocks({Block({L"FILES", L"file1", L"file2", L"file3", L"file4", L"file5"}), L"a.py\tb.py",
             Block({L"1\tcode1", L"2\tcode2", L"3\tcode3", L"4\tcode4", L"5\tcode5", L"6\tcode6", L"7\tcode7",
                    L"8\tcode8"})})},
    {"TilesOfALabelOverAFigure",
     // A dashboard's totals: small labels, figures half as tall again below
     // them. Each tile is a block.
     Layout{{200, 0, 300, 16, L"l1"}, {200, 20, 280, 46, L"v1"}, {400, 0, 500, 16, L"l2"}, {400, 20, 440, 46, L"v2"},
            {600, 0, 720, 16, L"l3"}, {600, 20, 700, 46, L"v3"}},
     Blocks({L"l1\r\nv1", L"l2\r\nv2", L"l3\r\nv3"})},
    {"TableOfTwoRows",
     // A header and one row set alike stay a table.
     Layout{{200, 0, 300, 20, L"Order"}, {200, 28, 280, 48, L"1001"}, {400, 0, 500, 20, L"Date"},
            {400, 28, 480, 48, L"05-01"}, {600, 0, 720, 20, L"Sum"}, {600, 28, 700, 50, L"9.00"}},
     Block({L"Order\tDate\tSum", L"1001\t05-01\t9.00"})},
    {"SidebarBesideTilesOverANarrowerTable",
     // The first two tiles stand over the table, across its gutters; the
     // last two reach past it. The tiles are read first, left to right,
     // then the table; the sidebar, whose entries only now and then meet a
     // row beside them, before all.
     Lines(10, 90, 0, 40, Numbered(L"nav", 6)) +
         Layout{{200, 0, 300, 16, L"l1"}, {200, 20, 280, 46, L"v1"}, {340, 0, 440, 16, L"l2"},
                {340, 20, 400, 46, L"v2"}, {600, 0, 720, 16, L"l3"}, {600, 20, 700, 46, L"v3"},
                {800, 0, 900, 16, L"l4"}, {800, 20, 880, 46, L"v4"}} +
         Lines(200, 260, 86, 30, Numbered(L"a", 6)) + Lines(300, 380, 86, 30, Numbered(L"b", 6)) +
         Lines(420, 500, 86, 30, Numbered(L"c", 6)),
     Blocks({Block(Numbered(L"nav", 6)), L"l1\r\nv1", L"l2\r\nv2", L"l3\r\nv3", L"l4\r\nv4",
             Block({L"a1\tb1\tc1", L"a2\tb2\tc2", L"a3\tb3\tc3", L"a4\tb4\tc4", L"a5\tb5\tc5", L"a6\tb6\tc6"})})},
    {"MessageAboveARowOfButtons",
     Layout{{20, 0, 400, 20, L"Save the changes?"}, {200, 40, 260, 60, L"OK"}, {300, 40, 380, 60, L"Cancel"}},
     Block({L"Save the changes?", L"OK\tCancel"})},
    {"TiltedLineFalling",
     // Centres 20, 26, 32, 38, 44: each within half a height of its
     // neighbour. A line underneath stays apart.
     {{0, 10, 50, 30, L"one"},
      {56, 16, 110, 36, L"two"},
      {116, 22, 170, 42, L"three"},
      {176, 28, 230, 48, L"four"},
      {236, 34, 290, 54, L"five"},
      {0, 70, 290, 90, L"below"}},
     Block({L"one two three four five", L"below"})},
    {"EmptyTextsLeftOut",
     // An empty box inside a line, a line of nothing but an empty box, an
     // empty cell at a row's end.
     {{0, 10, 50, 30, L"a"}, {56, 10, 110, 30, L""}, {116, 10, 170, 30, L"b"}, {0, 34, 50, 54, L""},
      {0, 58, 50, 78, L"c"}, {300, 58, 350, 78, L""}},
     Block({L"a b", L"c"})},
};

class LayoutRows : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutRows, ReadAsAReaderWould) {
  const LayoutCase& c = GetParam();
  std::vector<TextBox> boxes;
  std::vector<std::wstring> texts;
  // The boxes in reverse: the order they come in must not matter.
  for (auto p = c.boxes.rbegin(); p != c.boxes.rend(); ++p) {
    TextBox box;
    box.left = p->left;
    box.top = p->top;
    box.right = p->right;
    box.bottom = p->bottom;
    box.score = 0.9f;
    boxes.push_back(box);
    texts.push_back(p->text);
  }
  EXPECT_EQ(JoinLines(boxes, texts), c.text);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutRows, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(ReadingOrder, EveryBoxIsReadOnce) {
  // A page of every kind above at once, one below the other: each box's
  // index appears exactly once.
  Layout page;
  int top = 0;
  for (const LayoutCase& c : kLayouts) {
    int bottom = top;
    for (Placed p : c.boxes) {
      p.top += top;
      p.bottom += top;
      bottom = std::max(bottom, p.bottom);
      page.push_back(p);
    }
    top = bottom + 100;
  }
  std::vector<TextBox> boxes;
  for (const Placed& p : page) {
    TextBox box;
    box.left = p.left;
    box.top = p.top;
    box.right = p.right;
    box.bottom = p.bottom;
    boxes.push_back(box);
  }
  std::vector<int> seen(boxes.size(), 0);
  for (const LayoutBlock& block : ReadingOrder(boxes))
    for (const LayoutLine& line : block)
      for (const std::vector<size_t>& cell : line)
        for (size_t index : cell) {
          ASSERT_LT(index, boxes.size());
          ++seen[index];
        }
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 1) << "box " << i;
}

}  // namespace
