/*
 * Aligns tab-separated text by splitting it into lines of cells and then working through the
 * columns recursively. Layout::format finds runs of consecutive lines that share a column,
 * measures the run, pushes its width on widths_ and calls itself for the next column. Lines are
 * written once no deeper column remains for them, with widths_ holding the widths that apply at
 * that moment.
 */
#include "presenter/tab_aligner.h"

#include <vector>

#include "base/utf8.h"

namespace kavrilo::presenter {
namespace {

// text points into the table given to AppendAligned and is valid only as long as that buffer is.
struct Cell {
  std::string_view text;
  std::size_t width;  // in code points
};

struct Line {
  std::vector<Cell> cells;  // the last one is the text after the last tab
  bool newline;
};

std::vector<Line> splitTable(std::string_view table) {
  std::vector<Line> lines;
  while (!table.empty()) {
    const std::size_t end = table.find('\n');
    const std::string_view text = table.substr(0, end);
    Line& line = lines.emplace_back(Line{{}, end != std::string_view::npos});
    std::size_t start = 0;
    for (;;) {
      const std::size_t tab = text.find('\t', start);
      // When no tab is left, tab is npos and substr cuts the huge count down to the rest of the
      // line.
      const std::string_view cell = text.substr(start, tab - start);
      line.cells.push_back({cell, base::CodePointCount(cell)});
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    if (end == std::string_view::npos) break;
    table.remove_prefix(end + 1);
  }
  return lines;
}

class Layout {
 public:
  Layout(std::string& out, const std::vector<Line>& lines, std::size_t padding)
      : out_(out), lines_(lines), padding_(padding) {}

  // Writes lines [first, last), all of which have a cell in every column of
  // widths_, finding the blocks of the next column among them.
  void format(std::size_t first, std::size_t last) {
    const std::size_t column = widths_.size();
    std::size_t pending = first;
    for (std::size_t i = first; i < last;) {
      // Such a line ends the run. With padding 1, the lines "a\tbbbbbb\tc", "d\te" and "f\tg\th"
      // share a first column of width 2, but the second column is 7 wide in the first line and 2
      // in the third.
      if (!hasColumn(i, column)) {
        ++i;
        continue;
      }
      // Earlier lines must be written before the push below, while widths_ does not yet contain
      // this column.
      write(pending, i);
      const std::size_t blockStart = i;
      std::size_t width = 0;
      for (; i < last && hasColumn(i, column); ++i) {
        width = std::max(width, lines_[i].cells[column].width + padding_);
      }
      widths_.push_back(width);
      format(blockStart, i);
      widths_.pop_back();
      pending = i;
    }
    write(pending, last);
  }

 private:
  bool hasColumn(std::size_t line, std::size_t column) const {
    return column + 1 < lines_[line].cells.size();
  }

  void write(std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      const Line& line = lines_[i];
      for (std::size_t j = 0; j < line.cells.size(); ++j) {
        const Cell& cell = line.cells[j];
        out_ += cell.text;
        // The difference cannot wrap below zero: each width is the maximum over its run plus the
        // padding.
        if (j < widths_.size()) out_.append(widths_[j] - cell.width, ' ');
      }
      if (line.newline) out_ += '\n';
    }
  }

  std::string& out_;
  const std::vector<Line>& lines_;
  const std::size_t padding_;
  std::vector<std::size_t> widths_;
};

}  // namespace

// The cells are views into table, so table must not point into out, whose buffer may move as it
// grows.
void AppendAligned(std::string& out, std::string_view table, std::size_t padding) {
  const std::vector<Line> lines = splitTable(table);
  Layout(out, lines, padding).format(0, lines.size());
}

}  // namespace kavrilo::presenter
