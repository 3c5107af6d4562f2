// Reading order of the recognised boxes.
//
// The page is cut where it is empty, as a reader's eye parts it: columns at
// upright gutters, pieces at heights where nothing is, each part read in
// turn. The signals that choose the cut were measured on the page corpus of
// make bench (pages drawn by ImageMagick: articles in one, two and three
// columns, a sidebar beside content, a settings form, a table with empty
// cells, a code editor with line numbers, a chat) and on the corpus of pages
// drawn by real programs (a browser at 100 to 200 %: settings pages with a
// sidebar, a dashboard of a sidebar, tiles, an orders table, an activity
// list and a deploy log, a web page of cards, code editors with a file list
// and a status bar; a terminal's log and listings).
//
// Telling an article's columns from a table's. Both are cells side by side
// with an upright gutter between them, and in both the rows may line up (an
// article set on a grid has its lines of both columns on one baseline):
// - a table's or a form's rows line up: most of its cells have a cell beside
//   them on the same row; a sidebar's entries and a chat's messages do not;
// - an article's columns all hold running text, cells at least kProseWidth
//   line heights wide; a form's labels, a table's columns of figures and an
//   editor's line numbers are narrower.
// Columns whose rows line up and of which at least one holds cells (narrow,
// and no running text) are a table; everything else side by side is
// columns, read one after the other.
// Rows line up gutter by gutter: columns whose rows do not line up with
// their neighbour's (kLinedUpShare; a sidebar beside a form meets the form's
// rows now and then only, a dashboard's panels each keep their own pitch)
// are read apart, first, each run of columns that line up as a part of its
// own. Columns that take turns (no piece holds cells of both: a chat's sides
// and the times between them) stay together.
// Columns whose rows line up across a gutter narrower than kNarrowGutter
// line heights are lines whose words are only spaced out (a terminal's log
// fields padded with two spaces); each line is read whole. Tiles of a label
// over a figure set larger (kFigureSize) are blocks, not a table's rows.
// A gutter counts only when the parts on both sides hold at least two rows:
// a lone cell beside a paragraph is a cell of its row, not a column.
// The top block over the columns (or its top row) that reaches across the
// middle of a gutter is a heading, read before them, unless it is also
// parted by a gutter (a sidebar's title beside an editor's tabs: each heads
// its own side); a row under them that reaches across one is a footer (an
// editor's status bar), read after them.
// Pieces that keep the gutters they make together are read as one part;
// pieces within a block's gap of one another are weighed together: a row of
// card headings shows gaps that the cards' lines close, and in a terminal's
// log two lines may leave a gap that the lines around them cross.
// A chat's messages alternate left and right: each part between the gaps that
// cross the whole page lies on one side only, every change of side comes
// after a gap (kTurnGap), and the page is read part by part, top to bottom;
// in a two-column article those parts hold lines of both columns, or lines
// that take turns closely, and the page is read column by column.
#include "ocr/OcrLayout.h"

#include <algorithm>
#include <cmath>

#include "ocr/OcrText.h"

namespace {

// A cell: boxes one after another on a row.
struct Cell {
  double left = 0;
  double right = 0;
  double top = 0;     // the box's extent upright, less a fifth of its height
  double bottom = 0;  // on each side: boxes of neighbouring lines overlap
  double height = 0;  // the tallest box's height
  std::vector<size_t> boxes;
};

using Part = std::vector<size_t>;  // indices into the cells

double CentreY(const TextBox& b) { return (b.top + b.bottom) / 2.0; }

// Cells from the boxes: each box, taken from left to right, continues the
// cell whose last box is on its row (its centre within half a height of
// that box's) and ends at most kCellGap line heights before it; the nearest
// such row wins.
std::vector<Cell> CellsOf(const std::vector<TextBox>& boxes) {
  std::vector<size_t> order(boxes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return boxes[a].left < boxes[b].left; });
  std::vector<Cell> cells;
  for (size_t index : order) {
    const TextBox& box = boxes[index];
    Cell* home = nullptr;
    double homeDistance = 0;
    for (Cell& cell : cells) {
      const TextBox& last = boxes[cell.boxes.back()];
      const double height = std::max(last.bottom - last.top, box.bottom - box.top);
      const double distance = std::fabs(CentreY(last) - CentreY(box));
      if (distance > height / 2.0 || box.left - last.right > kCellGap * height) continue;
      if (!home || distance < homeDistance) {
        home = &cell;
        homeDistance = distance;
      }
    }
    if (!home) {
      cells.emplace_back();
      home = &cells.back();
      home->left = box.left;
      home->right = box.right;
      home->top = box.top;
      home->bottom = box.bottom;
    }
    home->boxes.push_back(index);
    home->left = std::min<double>(home->left, box.left);
    home->right = std::max<double>(home->right, box.right);
    home->top = std::min<double>(home->top, box.top);
    home->bottom = std::max<double>(home->bottom, box.bottom);
    home->height = std::max<double>(home->height, box.bottom - box.top);
  }
  for (Cell& cell : cells) {
    const double trim = (cell.bottom - cell.top) / 5.0;
    cell.top += trim;
    cell.bottom -= trim;
  }
  return cells;
}

class Reader {
 public:
  Reader(const std::vector<TextBox>& boxes, std::vector<Cell> cells) : boxes_(boxes), cells_(std::move(cells)) {
    std::vector<double> heights;
    for (const Cell& cell : cells_) heights.push_back(cell.height);
    if (!heights.empty()) {
      std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
      lineHeight_ = std::max(1.0, heights[heights.size() / 2]);
    }
  }

  std::vector<LayoutBlock> Read() {
    Part all(cells_.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    std::vector<LayoutBlock> blocks;
    for (Section& section : ReadPart(all)) blocks.push_back(std::move(section.block));
    return blocks;
  }

 private:
  // A block, and whether a following line close below it may join it (a
  // block of plain lines, not columns or a table).
  struct Section {
    LayoutBlock block;
    bool joinable = false;
  };

  std::vector<Section> ReadPart(const Part& part) {
    if (part.empty()) return {};
    const std::vector<Part> rows = Rows(part);
    if (rows.size() == 1) return {{{Line(rows[0])}, true}};
    const std::vector<Part> pieces = Pieces(part);
    const std::vector<Part> columns = Columns(part);
    if (columns.size() > 1) {
      // A heading over the columns, reaching into a gutter of the columns
      // below it, is read before them; a top row that is also parted by one
      // of their gutters (a sidebar's title beside an editor's tabs) heads
      // each side apart. The heading is the top block (the pieces within a
      // block's gap of one another: tiles of a label over a figure), or its
      // top piece when that block is all there is.
      if (pieces.size() > 1) {
        const double blockGap = BlockGap(pieces);
        size_t headEnd = BlockEnd(pieces, 0, blockGap);
        if (headEnd == pieces.size()) headEnd = 1;
        const Part head = Joined(pieces, 0, headEnd);
        const Part rest = Joined(pieces, headEnd, pieces.size());
        const std::vector<Part> below = Columns(rest);
        if (CrossesAGutter(head, below) && !PartedByAGutter(head, below)) {
          std::vector<Section> out = ReadPart(head);
          for (Section& section : ReadPart(rest)) out.push_back(std::move(section));
          return out;
        }
        // So is a footer under them (a status bar) read after them.
        const Part above = Joined(pieces, 0, pieces.size() - 1);
        if (CrossesAGutter(pieces.back(), Columns(above))) {
          std::vector<Section> out = ReadPart(above);
          for (Section& section : ReadPart(pieces.back())) out.push_back(std::move(section));
          return out;
        }
      }
      if (IsStacked(pieces, columns)) return ReadDown(pieces, false);
      // Columns whose rows do not line up with their neighbour's (a sidebar
      // beside a form, a dashboard's panels) are read apart: each run of
      // columns that line up is a part of its own, and what lies over,
      // under or beside its columns is weighed against them only.
      const std::vector<std::vector<Part>> runs = LinedUpRuns(columns);
      if (runs.size() > 1) {
        // Text below the columns, under one of them only, comes after all
        // of them.
        const size_t below = ColumnsEnd(pieces, 0, pieces.size(), columns, BlockGap(pieces));
        if (below < pieces.size()) {
          std::vector<Section> out = ReadPart(Joined(pieces, 0, below));
          for (Section& section : ReadPart(Joined(pieces, below, pieces.size()))) out.push_back(std::move(section));
          return out;
        }
        std::vector<Section> out;
        for (const std::vector<Part>& run : runs)
          for (Section& section : ReadPart(Joined(run, 0, run.size()))) out.push_back({std::move(section.block), false});
        return out;
      }
      // Text below the columns, under one of them only, comes after them.
      if (pieces.size() > 1 && GroupEnd(pieces, 0, BlockGap(pieces)) < pieces.size()) return ReadDown(pieces, true);
      if (IsTable(columns)) return {{TableRows(part, columns), false}};
      if (IsSpacedLines(columns)) {
        LayoutBlock block;
        for (const Part& row : rows) block.push_back(WholeLine(row));
        return {{block, true}};
      }
      std::vector<Section> out;
      for (const Part& column : columns)
        for (Section& section : ReadPart(column)) out.push_back({std::move(section.block), false});
      return out;
    }
    if (pieces.size() > 1) return ReadDown(pieces, true);
    // Nothing divides it: rows top to bottom.
    LayoutBlock block;
    for (const Part& row : rows) block.push_back(Line(row));
    return {{block, true}};
  }

  // Pieces top to bottom; with `grouped`, consecutive pieces that share a
  // gutter are read together, as one part.
  std::vector<Section> ReadDown(const std::vector<Part>& pieces, bool grouped) {
    // A new block starts where the gap is wider than kBlockGap line heights
    // and than one and a half times the usual gap between the rows here: a
    // list spaced out evenly stays one block.
    const double blockGap = BlockGap(pieces);
    std::vector<Section> out;
    double lastBottom = 0;
    for (size_t i = 0; i < pieces.size();) {
      const size_t next = grouped ? GroupEnd(pieces, i, blockGap) : i + 1;
      const Part part = Joined(pieces, i, next);
      const double top = Top(part);
      std::vector<Section> read = ReadPart(part);
      if (!read.empty() && !out.empty() && out.back().joinable && read.front().joinable &&
          top - lastBottom <= blockGap) {
        for (LayoutLine& line : read.front().block) out.back().block.push_back(std::move(line));
        read.erase(read.begin());
      }
      for (Section& section : read) out.push_back(std::move(section));
      lastBottom = Bottom(part);
      i = next;
    }
    return out;
  }

  // The gap between rows that starts a new block among the pieces: wider
  // than kBlockGap line heights and than one and a half times the usual gap
  // between their rows.
  double BlockGap(const std::vector<Part>& pieces) const {
    const Part all = Joined(pieces, 0, pieces.size());
    return std::max(kBlockGap * lineHeight_, 1.5 * UsualRowGap(all));
  }

  // Whether a cell of the piece spans the middle of the gap between two of
  // the columns (a line of a column that is only longer than the others
  // below it reaches into the gap, but not across its middle).
  bool CrossesAGutter(const Part& piece, const std::vector<Part>& columns) const {
    for (size_t i = 1; i < columns.size(); ++i) {
      const double middle = GutterMiddle(columns[i - 1], columns[i]);
      for (size_t c : piece)
        if (cells_[c].left < middle && cells_[c].right > middle) return true;
    }
    return false;
  }

  // Whether the piece has cells on both sides of a gutter between two of
  // the columns and none across its middle.
  bool PartedByAGutter(const Part& piece, const std::vector<Part>& columns) const {
    for (size_t i = 1; i < columns.size(); ++i) {
      const double middle = GutterMiddle(columns[i - 1], columns[i]);
      bool left = false, right = false, across = false;
      for (size_t c : piece) {
        left = left || cells_[c].right <= middle;
        right = right || cells_[c].left >= middle;
        across = across || (cells_[c].left < middle && cells_[c].right > middle);
      }
      if (left && right && !across) return true;
    }
    return false;
  }

  // The middle of the gap between a column and the next one.
  double GutterMiddle(const Part& before, const Part& after) const {
    double right = cells_[before[0]].right;
    for (size_t c : before) right = std::max(right, cells_[c].right);
    return (right + Left(after)) / 2.0;
  }

  // Parts stacked one above the other, each in one of the columns, read
  // top to bottom (a chat's messages, left and right): every piece lies in
  // one column, and every change from one column to another comes after a
  // gap wider than kTurnGap line heights. Lines of columns side by side
  // that only take turns (staggered, none at the height of another) follow
  // one another closely.
  bool IsStacked(const std::vector<Part>& pieces, const std::vector<Part>& columns) const {
    if (pieces.size() < 2) return false;
    size_t lastColumn = columns.size();
    for (size_t k = 0; k < pieces.size(); ++k) {
      if (ColumnsTouched(pieces[k], columns) != 1) return false;
      size_t column = 0;
      while (std::find(columns[column].begin(), columns[column].end(), pieces[k][0]) == columns[column].end()) ++column;
      if (k > 0 && column != lastColumn && Top(pieces[k]) - Bottom(pieces[k - 1]) <= kTurnGap * lineHeight_)
        return false;
      lastColumn = column;
    }
    return true;
  }

  // The end of the run of pieces from `first` that is read as one part: the
  // pieces that keep the gutters they make together (each piece added, with
  // the pieces within blockGap below it, leaves at least as many as there
  // were, and at least one), less the pieces at
  // its end that lie in one column only after a gap wider than blockGap:
  // text below the columns, not the end of one of them. first + 1 when no
  // run of two or more pieces makes columns.
  size_t GroupEnd(const std::vector<Part>& pieces, size_t first, double blockGap) const {
    Part group = pieces[first];
    std::vector<double> rights;
    size_t end = first + 1, gutters = 0;
    while (end < pieces.size()) {
      // Pieces close together (a card's heading and its lines, a log's
      // lines) come in together or not at all: a heading's row alone may
      // show gaps its card's lines close, and two lines of a block may show
      // a gap that the block's other lines cross.
      const size_t next = BlockEnd(pieces, end, blockGap);
      Part wider = group;
      const Part added = Joined(pieces, end, next);
      wider.insert(wider.end(), added.begin(), added.end());
      const size_t count = RawColumns(wider, &rights).size() - 1;
      if (count < 1 || count < gutters) break;
      group = std::move(wider);
      gutters = count;
      end = next;
    }
    if (end - first < 2) return first + 1;
    const std::vector<Part> groupColumns = Columns(group);
    if (groupColumns.size() < 2) return first + 1;
    if (IsAboveColumns(pieces, first, end, groupColumns, blockGap)) return first + 1;
    const size_t keep = ColumnsEnd(pieces, first, end, groupColumns, blockGap);
    return keep - first < 2 ? first + 1 : keep;
  }

  // The end of the columns among pieces [first, end): the first piece from
  // which on everything lies in one column each, the first of them after a
  // gap wider than blockGap below its column (IsBelowColumn): text below the
  // columns, not the end of one of them. `end` when the columns go on to it.
  size_t ColumnsEnd(const std::vector<Part>& pieces, size_t first, size_t end, const std::vector<Part>& columns,
                    double blockGap) const {
    size_t keep = end;
    for (size_t k = first + 1; k < end; ++k) {
      if (ColumnsTouched(pieces[k], columns) > 1) {
        keep = end;  // the columns go on below
        continue;
      }
      if (keep == end && IsBelowColumn(pieces, first, k, columns, blockGap)) keep = k;
    }
    return keep;
  }

  // Whether the first piece of [first, end), in one column only, stands
  // above the columns rather than starting one: a gap wider than blockGap
  // under it, and the columns under it all starting within a line height of
  // one another (a row of buttons over cards on a grid).
  bool IsAboveColumns(const std::vector<Part>& pieces, size_t first, size_t end, const std::vector<Part>& columns,
                      double blockGap) const {
    if (ColumnsTouched(pieces[first], columns) != 1 || Top(pieces[first + 1]) - Bottom(pieces[first]) <= blockGap)
      return false;
    double earliest = 1e300, latest = -1e300;
    for (const Part& c : columns) {
      Part cellsBelow;
      for (size_t j = first + 1; j < end; ++j)
        for (size_t cell : pieces[j])
          if (std::find(c.begin(), c.end(), cell) != c.end()) cellsBelow.push_back(cell);
      if (cellsBelow.empty()) return false;
      earliest = std::min(earliest, Top(cellsBelow));
      latest = std::max(latest, Top(cellsBelow));
    }
    return latest - earliest <= lineHeight_;
  }

  // Whether piece k, in one column only, stands below that column rather
  // than ending it: it does not start at the margin of the column's line
  // above it, its gap to that line is wider than blockGap, and wider than
  // one and a half times every gap between the rows of that column above it
  // (a column's last paragraph follows the one before it at the column's
  // own spacing) or the columns above it all end within a line height of
  // one another.
  bool IsBelowColumn(const std::vector<Part>& pieces, size_t first, size_t k, const std::vector<Part>& columns,
                     double blockGap) const {
    const Part* column = nullptr;
    for (const Part& c : columns)
      if (std::find(c.begin(), c.end(), pieces[k][0]) != c.end()) column = &c;
    Part above;
    for (size_t j = first; j < k; ++j)
      for (size_t cell : pieces[j])
        if (std::find(column->begin(), column->end(), cell) != column->end()) above.push_back(cell);
    if (above.empty()) return false;
    const std::vector<Part> rows = Rows(above);
    double widest = 0;
    for (size_t i = 1; i < rows.size(); ++i) widest = std::max(widest, Top(rows[i]) - Bottom(rows[i - 1]));
    const double gap = Top(pieces[k]) - Bottom(above);
    // A column's own next paragraph starts at the margin of the line above.
    if (gap <= blockGap || std::fabs(Left(pieces[k]) - Left(rows.back())) <= lineHeight_ / 2) return false;
    if (gap > 1.5 * widest) return true;
    // Columns that end together (cards on a grid) close a section.
    double earliest = 1e300, latest = -1e300;
    for (const Part& c : columns) {
      Part cellsAbove;
      for (size_t j = first; j < k; ++j)
        for (size_t cell : pieces[j])
          if (std::find(c.begin(), c.end(), cell) != c.end()) cellsAbove.push_back(cell);
      if (cellsAbove.empty()) return false;
      earliest = std::min(earliest, Bottom(cellsAbove));
      latest = std::max(latest, Bottom(cellsAbove));
    }
    return latest - earliest <= lineHeight_;
  }

  // The median gap between consecutive rows of the part; 0 for one row.
  double UsualRowGap(const Part& part) const {
    const std::vector<Part> rows = Rows(part);
    std::vector<double> gaps;
    for (size_t i = 1; i < rows.size(); ++i) gaps.push_back(std::max(0.0, Top(rows[i]) - Bottom(rows[i - 1])));
    if (gaps.empty()) return 0;
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    return gaps[gaps.size() / 2];
  }

  double Top(const Part& part) const {
    double top = cells_[part[0]].top;
    for (size_t c : part) top = std::min(top, cells_[c].top);
    return top;
  }
  double Bottom(const Part& part) const {
    double bottom = cells_[part[0]].bottom;
    for (size_t c : part) bottom = std::max(bottom, cells_[c].bottom);
    return bottom;
  }

  // The part cut at every height where no cell is: pieces top to bottom.
  std::vector<Part> Pieces(Part part) const {
    std::sort(part.begin(), part.end(), [&](size_t a, size_t b) { return cells_[a].top < cells_[b].top; });
    std::vector<Part> pieces;
    double reach = 0;
    for (size_t c : part) {
      if (pieces.empty() || cells_[c].top >= reach) {
        pieces.push_back({});
        reach = cells_[c].bottom;
      }
      pieces.back().push_back(c);
      reach = std::max(reach, cells_[c].bottom);
    }
    return pieces;
  }

  // The part cut at every gutter (an upright gap of at least kCellGap line
  // heights from its top to its bottom): columns left to right. A column of
  // fewer than two rows is no column (a lone cell beside a paragraph, a
  // title in a corner): it joins the nearer of its neighbours. One column
  // when nothing is left to divide.
  std::vector<Part> Columns(const Part& part) const {
    std::vector<double> rights;
    std::vector<Part> columns = RawColumns(part, &rights);
    for (size_t i = 0; columns.size() > 1 && i < columns.size();) {
      if (Rows(columns[i]).size() >= 2) {
        ++i;
        continue;
      }
      // The gap to each neighbour: this column's left less the one before's
      // right, the one after's left less this one's right.
      const double before = i > 0 ? Left(columns[i]) - rights[i - 1] : 1e300;
      const double after = i + 1 < columns.size() ? Left(columns[i + 1]) - rights[i] : 1e300;
      const size_t into = before <= after ? i - 1 : i + 1;
      columns[into].insert(columns[into].end(), columns[i].begin(), columns[i].end());
      rights[into] = std::max(rights[into], rights[i]);
      columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(i));
      rights.erase(rights.begin() + static_cast<std::ptrdiff_t>(i));
      i = 0;  // the joined column may now hold two rows
    }
    return columns;
  }

  // The part cut at every gutter, whatever the columns hold; the right
  // edge of each column goes to *rights.
  std::vector<Part> RawColumns(Part part, std::vector<double>* rights) const {
    std::sort(part.begin(), part.end(), [&](size_t a, size_t b) { return cells_[a].left < cells_[b].left; });
    std::vector<Part> columns;
    rights->clear();
    for (size_t c : part) {
      if (columns.empty() || cells_[c].left - rights->back() >= kCellGap * lineHeight_) {
        columns.push_back({});
        rights->push_back(cells_[c].right);
      }
      columns.back().push_back(c);
      rights->back() = std::max(rights->back(), cells_[c].right);
    }
    return columns;
  }

  double Left(const Part& part) const {
    double left = cells_[part[0]].left;
    for (size_t c : part) left = std::min(left, cells_[c].left);
    return left;
  }

  size_t ColumnsTouched(const Part& piece, const std::vector<Part>& columns) const {
    size_t touched = 0;
    for (const Part& column : columns) {
      bool in = false;
      for (size_t c : piece) in = in || std::find(column.begin(), column.end(), c) != column.end();
      if (in) ++touched;
    }
    return touched;
  }

  // Rows top to bottom, each left to right: a cell joins the row above it
  // when its centre lies within that row's extent or the row's centre within
  // its own.
  std::vector<Part> Rows(Part part) const {
    auto centre = [&](size_t c) { return (cells_[c].top + cells_[c].bottom) / 2.0; };
    std::sort(part.begin(), part.end(), [&](size_t a, size_t b) { return centre(a) < centre(b); });
    std::vector<Part> rows;
    double top = 0, bottom = 0;
    for (size_t c : part) {
      const double rowCentre = (top + bottom) / 2.0;
      const bool joins = !rows.empty() && ((centre(c) >= top && centre(c) <= bottom) ||
                                           (rowCentre >= cells_[c].top && rowCentre <= cells_[c].bottom));
      if (!joins) {
        rows.push_back({});
        top = cells_[c].top;
        bottom = cells_[c].bottom;
      }
      rows.back().push_back(c);
      top = std::min(top, cells_[c].top);
      bottom = std::max(bottom, cells_[c].bottom);
    }
    for (Part& row : rows)
      std::sort(row.begin(), row.end(), [&](size_t a, size_t b) { return cells_[a].left < cells_[b].left; });
    return rows;
  }

  // Two cells on one row of a table: their centres within a quarter of a
  // line height (a table's cells share their baseline; a sidebar's entries
  // beside a paragraph's lines only come near them now and then).
  bool SameRow(size_t a, size_t b) const {
    const double ca = (cells_[a].top + cells_[a].bottom) / 2.0;
    const double cb = (cells_[b].top + cells_[b].bottom) / 2.0;
    return std::fabs(ca - cb) <= 0.25 * lineHeight_;
  }

  // Running text: cells kProseWidth line heights wide or wider (by their
  // median), or text wrapped at the column's width: a column kWrappedWidth
  // line heights wide or wider of two cells or more, half or more of those
  // that another follows filling 85 % of its width.
  bool IsProse(const Part& column) const {
    std::vector<double> widths;
    double left = cells_[column[0]].left, right = cells_[column[0]].right;
    for (size_t c : column) {
      widths.push_back(cells_[c].right - cells_[c].left);
      left = std::min(left, cells_[c].left);
      right = std::max(right, cells_[c].right);
    }
    std::vector<double> sorted = widths;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    if (sorted[sorted.size() / 2] >= kProseWidth * lineHeight_) return true;
    // Wrapped: the lines that another line follows (all but the lowest)
    // mostly fill the column.
    const double width = right - left;
    if (column.size() < 2 || width < kWrappedWidth * lineHeight_) return false;
    size_t lowest = 0;
    for (size_t i = 1; i < column.size(); ++i)
      if (cells_[column[i]].top > cells_[column[lowest]].top) lowest = i;
    size_t full = 0;
    for (size_t i = 0; i < widths.size(); ++i) full += i != lowest && widths[i] >= 0.85 * width ? 1 : 0;
    return 2 * full >= widths.size() - 1;
  }

  // A column of a table's or a form's cells: no running text, and cells
  // narrower than kWrappedWidth line heights (by their median): labels,
  // figures, dates, line numbers. Short sentences one under the other are
  // a column of text, not of cells.
  bool IsCellColumn(const Part& column) const {
    if (IsProse(column)) return false;
    std::vector<double> widths;
    for (size_t c : column) widths.push_back(cells_[c].right - cells_[c].left);
    std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
    return widths[widths.size() / 2] < kWrappedWidth * lineHeight_;
  }

  // Whether the rows of two neighbouring columns line up: of the column
  // with fewer cells, kLinedUpShare or more have a cell of the other on their
  // row (a table's sparse column still sits on its rows; a sidebar's entries
  // only meet the lines beside them now and then).
  bool LinedUp(const Part& a, const Part& b) const {
    const Part& fewer = a.size() <= b.size() ? a : b;
    const Part& other = a.size() <= b.size() ? b : a;
    size_t beside = 0;
    for (size_t c : fewer) {
      bool found = false;
      for (size_t o : other) found = found || SameRow(c, o);
      if (found) ++beside;
    }
    return beside >= kLinedUpShare * fewer.size();
  }

  // The end of the block of pieces from `first`: the pieces after it each
  // within blockGap below the one before.
  size_t BlockEnd(const std::vector<Part>& pieces, size_t first, double blockGap) const {
    size_t end = first + 1;
    while (end < pieces.size() && Top(pieces[end]) - Bottom(pieces[end - 1]) <= blockGap) ++end;
    return end;
  }

  // The cells of parts [from, to), one part.
  static Part Joined(const std::vector<Part>& parts, size_t from, size_t to) {
    Part joined;
    for (size_t k = from; k < to; ++k) joined.insert(joined.end(), parts[k].begin(), parts[k].end());
    return joined;
  }

  // The columns in runs, cut between neighbours whose rows do not line up.
  // Columns that take turns (no piece holds cells of both: a chat's
  // messages, left and right, one above the other) stay in one run, whose
  // pieces are read top to bottom.
  std::vector<std::vector<Part>> LinedUpRuns(const std::vector<Part>& columns) const {
    std::vector<std::vector<Part>> runs;
    for (size_t i = 0; i < columns.size(); ++i) {
      bool joins = i > 0 && LinedUp(columns[i - 1], columns[i]);
      if (i > 0 && !joins) {
        const std::vector<Part> pair = {Joined(runs.back(), 0, runs.back().size()), columns[i]};
        joins = true;
        for (const Part& piece : Pieces(Joined(pair, 0, 2))) joins = joins && ColumnsTouched(piece, pair) == 1;
      }
      if (!joins) runs.emplace_back();
      runs.back().push_back(columns[i]);
    }
    return runs;
  }

  // Lines whose words are only spaced out (a terminal's fields padded to
  // line up): every gutter between the columns narrower than
  // kNarrowGutter line heights.
  bool IsSpacedLines(const std::vector<Part>& columns) const {
    for (size_t i = 1; i < columns.size(); ++i) {
      double right = cells_[columns[i - 1][0]].right;
      for (size_t c : columns[i - 1]) right = std::max(right, cells_[c].right);
      if (Left(columns[i]) - right >= kNarrowGutter * lineHeight_) return false;
    }
    return true;
  }

  bool IsTable(const std::vector<Part>& columns) const {
    size_t cells = 0, besideAnother = 0;
    bool narrow = false;
    for (size_t i = 0; i < columns.size(); ++i) {
      for (size_t c : columns[i]) {
        ++cells;
        bool beside = false;
        for (size_t j : {i - 1, i + 1}) {
          if (j >= columns.size()) continue;  // i - 1 wraps for the first column
          for (size_t other : columns[j]) beside = beside || SameRow(c, other);
        }
        if (beside) ++besideAnother;
      }
      narrow = narrow || IsCellColumn(columns[i]);
    }
    return narrow && 10 * besideAnother >= 6 * cells && !IsFiguresUnderLabels(columns);
  }

  // Tiles side by side, each a label over a figure set larger (a
  // dashboard's totals): two rows, one cell of each in every column, the
  // lower row's cells kFigureSize times as tall as the upper's or taller
  // (by their medians). Each tile is read as a block, not its labels as a
  // table's header.
  bool IsFiguresUnderLabels(const std::vector<Part>& columns) const {
    std::vector<double> upper, lower;
    for (const Part& column : columns) {
      if (column.size() != 2) return false;
      const Cell& a = cells_[column[0]];
      const Cell& b = cells_[column[1]];
      upper.push_back(a.top < b.top ? a.height : b.height);
      lower.push_back(a.top < b.top ? b.height : a.height);
    }
    auto median = [](std::vector<double> v) {
      std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
      return v[v.size() / 2];
    };
    return median(lower) >= kFigureSize * median(upper);
  }

  // The part's rows, each with one cell per column (empty where the row has
  // nothing in that column).
  LayoutBlock TableRows(const Part& part, const std::vector<Part>& columns) const {
    LayoutBlock block;
    for (const Part& row : Rows(part)) {
      LayoutLine line(columns.size());
      for (size_t c : row) {
        for (size_t k = 0; k < columns.size(); ++k) {
          if (std::find(columns[k].begin(), columns[k].end(), c) == columns[k].end()) continue;
          line[k].insert(line[k].end(), cells_[c].boxes.begin(), cells_[c].boxes.end());
        }
      }
      block.push_back(std::move(line));
    }
    return block;
  }

  // The row as one cell: its boxes left to right, one space apart.
  LayoutLine WholeLine(const Part& row) const {
    std::vector<size_t> boxes;
    for (size_t c : row) boxes.insert(boxes.end(), cells_[c].boxes.begin(), cells_[c].boxes.end());
    return {boxes};
  }

  LayoutLine Line(const Part& row) const {
    LayoutLine line;
    for (size_t c : row) line.push_back(cells_[c].boxes);
    return line;
  }

  const std::vector<TextBox>& boxes_;
  std::vector<Cell> cells_;
  double lineHeight_ = 1;
};

}  // namespace

std::vector<LayoutBlock> ReadingOrder(const std::vector<TextBox>& boxes) {
  Reader reader(boxes, CellsOf(boxes));
  return reader.Read();
}

std::wstring JoinLines(const std::vector<TextBox>& boxes, const std::vector<std::wstring>& texts) {
  std::wstring out;
  for (const LayoutBlock& block : ReadingOrder(boxes)) {
    std::vector<std::wstring> lines;
    for (const LayoutLine& line : block) {
      std::vector<std::wstring> cells;
      for (const std::vector<size_t>& cell : line) {
        std::wstring joined;
        for (size_t index : cell) {
          if (index >= texts.size() || texts[index].empty()) continue;
          if (!joined.empty()) joined += L' ';
          joined += texts[index];
        }
        cells.push_back(joined);
      }
      while (!cells.empty() && cells.back().empty()) cells.pop_back();
      if (cells.empty()) continue;
      std::wstring lineText;
      for (size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) lineText += L'\t';
        lineText += cells[i];
      }
      lines.push_back(MapLookAlikes(lineText));
    }
    if (lines.empty()) continue;
    SettleBlockPunctuation(&lines);
    std::wstring blockText;
    for (const std::wstring& line : lines) {
      if (!blockText.empty()) blockText += L"\r\n";
      blockText += line;
    }
    if (!out.empty()) out += L"\r\n\r\n";
    out += blockText;
  }
  return out;
}
