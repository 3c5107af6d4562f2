#pragma once
// Reading order: the recognised boxes into cells, lines and blocks, ordered as
// a reader would read them, and joined into the text the recogniser prints.
//
// Boxes one after another on a row, closer than kCellGap line heights, are
// one cell (a run of words). Cells are read by cutting the page where it is
// empty: columns (an upright gutter from the top of the part to its bottom)
// left to right, each top to bottom, those whose rows do not line up with
// their neighbour's (a sidebar, a dashboard's panels) apart from it; rows of
// cells that line up with the rows beside them (a form, a table) stay rows,
// and so do lines whose words are only spaced out (a terminal's). A heading
// over columns is read before them, a footer under them (a status bar)
// after them. Lines close together are one block; blocks are separated by an
// empty line.
#include <string>
#include <vector>

#include "ocr/OcrDetect.h"

// Two boxes on one row further apart than this many line heights are two
// cells; an upright gap at least this wide is a gutter.
constexpr double kCellGap = 0.8;
// A column whose cells are this many line heights wide or wider (measured
// by their median) holds running text; so does a column this wide or wider
// whose lines mostly fill it (text wrapped at its width).
constexpr double kProseWidth = 15.0;
constexpr double kWrappedWidth = 8.0;
// Two neighbouring columns line up (may be one table) when at least this
// share of the sparser one's cells has a cell of the other on its row: a
// form's labels and values, a table's sparse column; a sidebar's entries
// beside a form's rows met them 1 time in 8 at most (settings pages at 125
// and 200 %).
constexpr double kLinedUpShare = 0.6;
// Columns whose rows line up with a gutter narrower than this many line
// heights are one line's words spaced out (a terminal's log lines, whose
// fields padded with two spaces left 0.85 line heights), not columns of an
// article (1.77 line heights and more on the pages of both corpora).
constexpr double kNarrowGutter = 1.3;
// Two rows of tiles whose lower row is set this many times as tall as the
// upper or more are labels over figures, each tile read as a block: a
// dashboard's totals measured 1.5; the first row under the header of the
// tables of both corpora is 0.78 to 1.0 times as tall as the header.
constexpr double kFigureSize = 1.3;
// Parts that lie in one column each are a chat's messages, read top to
// bottom, when every change of side comes after a gap wider than this many
// line heights: the chats of both corpora part their sides by 0.94 line
// heights and more, lines of two columns that merely take turns (set double
// spaced) by 0.4 at most.
constexpr double kTurnGap = 0.6;
// Rows further apart than this many line heights, and than one and a half
// times the usual gap between the rows around them, start a new block.
constexpr double kBlockGap = 0.8;

// One line of the text: its cells left to right, each the indices of its
// boxes left to right. An empty cell stands for a table cell with nothing in
// it.
using LayoutLine = std::vector<std::vector<size_t>>;
using LayoutBlock = std::vector<LayoutLine>;

// The boxes' indices in reading order, block by block, line by line.
std::vector<LayoutBlock> ReadingOrder(const std::vector<TextBox>& boxes);

// The texts of the boxes in reading order: the boxes of one cell separated by
// one space, the cells of a line by a tab, lines by "\r\n", blocks by an
// empty line; boxes that read as nothing are left out, and so are cells at a
// line's end, lines and blocks left empty.
std::wstring JoinLines(const std::vector<TextBox>& boxes, const std::vector<std::wstring>& texts);
