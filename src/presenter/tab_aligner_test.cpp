/*
 * Runs AppendAligned over small tables and compares the whole output, blanks included. The cases
 * cover padding, block ends, empty cells, widths in code points and a missing final line feed.
 */
#include "presenter/tab_aligner.h"

#include <gtest/gtest.h>

namespace kavrilo::presenter {
namespace {

TEST(TabAlignerTest, Aligns) {
  struct Case {
    const char* name;
    std::string table;
    std::size_t padding;
    std::string want;
  };
  // In the emoji case "⚠️ A" counts four code points and "abcdef" six. With padding 1 the column
  // is 7 wide, so three blanks follow the first cell.
  const Case cases[] = {
      {"empty table", "", 2, ""},
      {"no tab: copied", "abc\n\n", 2, "abc\n\n"},
      {"widest cell plus padding", "a\tb\nccc\td\n", 2, "a    b\nccc  d\n"},
      {"padding 4", "a\tb\nccc\td\n", 4, "a      b\nccc    d\n"},
      {"text after the last tab widens nothing", "a\tshort\nbb\ta much longer tail\n", 2,
       "a   short\nbb  a much longer tail\n"},
      {"several columns", "x\tyy\tz\nxxx\ty\tz\n", 1, "x   yy z\nxxx y  z\n"},
      {"empty cells still take their column", "\tb\n\t\n", 2, "  b\n  \n"},
      {"widths count code points, not bytes", "ação\tx\nab\ty\n", 2, "ação  x\nab    y\n"},
      {"emoji with variation selector is two code points", "⚠️ A\tx\nabcdef\ty\n", 1,
       "⚠️ A   x\nabcdef y\n"},
      {"a line without a cell in the column ends the block", "a\tb\n\nlonger\tc\n", 2,
       "a  b\n\nlonger  c\n"},
      {"a shorter line ends only the deeper column", "a\tbbbbbb\tc\nd\te\nf\tg\th\n", 1,
       "a bbbbbb c\nd e\nf g h\n"},
      {"last line without line feed", "a\tb\ncc\td", 1, "a  b\ncc d"},
      {"leading empty line", "\n  X\tY\n  long\tZ\n", 4, "\n  X       Y\n  long    Z\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The text already present proves that the table is appended and that earlier content neither
    // changes nor shifts the columns.
    std::string out = "kept:";
    AppendAligned(out, c.table, c.padding);
    EXPECT_EQ(out, "kept:" + c.want);
  }
}

}  // namespace
}  // namespace kavrilo::presenter
