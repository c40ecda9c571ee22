#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavrilo::presenter {

// Lays out a table given as lines of tab-separated cells (elastic tabstops).
// Each cell that a tab ends belongs to a column; the cells of one column on
// consecutive lines are padded with blanks to the widest of them plus
// `padding`. A line without a cell in that column ends the column, so the
// next lines start a new one. The text after a line's last tab is copied as
// it stands and widens nothing. Widths count code points; cells are
// left-aligned. The whole table is appended to `out` at once, lines ending
// in '\n' as in `table` (a last line without '\n' stays without).
void AppendAligned(std::string& out, std::string_view table, std::size_t padding);

}  // namespace kavrilo::presenter
