/*
 * Checks how TerminalSafe rewrites control characters and invalid bytes and where it cuts long
 * text, then checks LogExcerpt, which applies the same function with a fixed limit. Escaping and
 * cutting have separate tables, the first run without a limit and the second with line breaks
 * escaped.
 */
#include "base/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"

namespace kavrilo::base {
namespace {

TEST(TerminalSafe, ShowsControlsAndBadBytesAsVisibleText) {
  struct Case {
    const char* name;
    std::string in;
    LineBreaks breaks;
    std::string want;
  };
  const Case cases[] = {
      {"ordinary text is unchanged", "Conexão OK — 12,5 ms ✅", LineBreaks::kEscape,
       "Conexão OK — 12,5 ms ✅"},
      {"title-setting sequence", "\x1b]0;owned\x07name", LineBreaks::kEscape,
       "\\x1b]0;owned\\x07name"},
      {"screen clearing", "\x1b[2J\x1b[H", LineBreaks::kEscape, "\\x1b[2J\\x1b[H"},
      {"forged log line", "ok\n2026/01/01 00:00:00 SUCESSO", LineBreaks::kEscape,
       "ok\\x0a2026/01/01 00:00:00 SUCESSO"},
      {"carriage return and tab", "a\rb\tc", LineBreaks::kEscape, "a\\x0db\\x09c"},
      {"DEL", "a\x7f", LineBreaks::kEscape, "a\\x7f"},
      {"C1 control (CSI)",
       "a\xc2\x9b"
       "31m",
       LineBreaks::kEscape, "a\\u009b31m"},
      {"invalid bytes", "a\xff\xc3(b", LineBreaks::kEscape, "a\xEF\xBF\xBD\xEF\xBF\xBD(b"},
      {"a proper U+FFFD stays", "a\xEF\xBF\xBD", LineBreaks::kEscape, "a\xEF\xBF\xBD"},
      {"multi-line keeps its line breaks only", "l1\nl2\r\n\x1b[1m", LineBreaks::kKeep,
       "l1\nl2\\x0d\n\\x1b[1m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string once = TerminalSafe(c.in, c.breaks);
    EXPECT_EQ(once, c.want);
    // Escapes consist of printable ASCII and a bad byte has become a valid U+FFFD, so a second
    // pass finds nothing left to replace.
    EXPECT_EQ(TerminalSafe(once, c.breaks), once) << "a second pass changes nothing";
  }
}

TEST(TerminalSafe, CutsAtTheLimitWithAnEllipsisAndNeverSplitsAnEscape) {
  struct Case {
    const char* name;
    std::string in;
    // Counted in code points of the output, where an escaped ESC takes four. With "abc" before it
    // that makes 7, over the limit of 5, so the whole escape gives way to the ellipsis.
    std::size_t limit;
    std::string want;
  };
  const Case cases[] = {
      {"fits exactly", "abcde", 5, "abcde"},
      {"one too many", "abcdef", 5, "abcd…"},
      {"counts code points, not bytes", "ãããããã", 5, "ãããã…"},
      {"an escape that does not fit is left out whole", "abc\x1b", 5, "abc…"},
      {"an escape that fits is kept",
       "a\x1b"
       "bcdef",
       6, "a\\x1b…"},
      {"nothing allowed", "abc", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TerminalSafe(c.in, LineBreaks::kEscape, c.limit), c.want);
  }
}

TEST(LogExcerpt, CutsAnOutsideTextTo200CodePoints) {
  const std::string huge(900 * 1000, 'x');
  const std::string excerpt = LogExcerpt(huge);
  // Code points are compared because the ellipsis is one code point but three bytes, so the
  // excerpt is 202 bytes long.
  EXPECT_EQ(CodePointCount(excerpt), kLogExcerptCodePoints);
  EXPECT_EQ(excerpt, std::string(kLogExcerptCodePoints - 1, 'x') + "…");
}

}  // namespace
}  // namespace kavrilo::base
