#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace kavrilo::base {

// What happens to '\n' in a text made safe for a terminal.
enum class LineBreaks {
  kEscape,  // a single-line field: a line break is shown as "\x0a" like any control
  kKeep     // a multi-line section: its '\n' stay, every other control is escaped
};

// Makes text from outside (a server's answer, a command's output, a file)
// harmless to print on a terminal: C0 controls and DEL become "\xNN", C1
// controls (U+0080 to U+009F) "\u00NN", and every byte that is not valid UTF-8
// U+FFFD. Nothing else changes, so ordinary text comes out byte for byte, and
// applying it twice changes nothing more. The result is cut after
// `maxCodePoints` code points, ending with "…" when something was left out
// (the "…" counts towards the limit; an escape is never split).
std::string TerminalSafe(std::string_view text, LineBreaks breaks = LineBreaks::kEscape,
                         std::size_t maxCodePoints = std::numeric_limits<std::size_t>::max());

// The most code points of one outside text that a log line carries.
inline constexpr std::size_t kLogExcerptCodePoints = 200;

// An outside text as a log line carries it: on one line, terminal-safe, cut
// to kLogExcerptCodePoints.
inline std::string LogExcerpt(std::string_view text) {
  return TerminalSafe(text, LineBreaks::kEscape, kLogExcerptCodePoints);
}

}  // namespace kavrilo::base
