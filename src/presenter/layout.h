#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/gofmt.h"
#include "json/fields.h"

// Pieces shared by every section of the text report.
namespace kavrilo::presenter {

// Milliseconds spent in each step, by step identifier; may be absent.
using StepTimings = json::Map<int64_t>;

// Closes every step section.
inline constexpr std::string_view kStepRule =
    "--------------------------------------------------\n";
// Closes the execution failures and the infrastructure section.
inline constexpr std::string_view kWideRule =
    "--------------------------------------------------------------------------\n";
// Closes the report header (74 equals signs).
inline constexpr std::string_view kHeaderRule =
    "==========================================================================\n";

inline constexpr std::string_view kAttention = "⚠️ Atenção";

// "(Executado em 1.23s)" for a step with a timing, empty without one, so a
// section header without timing shows two blanks before its closing " ---".
std::string formatStepTime(const StepTimings& timings, std::string_view step);

// Whether the timings hold a value other than 0 for the step.
bool hasTiming(const StepTimings& timings, std::string_view step);

// The tree glyph before a list item: "  └─" for the last one, else "  ├─".
inline std::string_view treeGlyph(bool last) { return last ? "  └─" : "  ├─"; }

// `text` itself when it has at most `limit` bytes; otherwise its first `keep`
// bytes and "...". A cut never splits a character: it moves back to the start
// of the character that would be split.
std::string cutText(std::string_view text, std::size_t limit, std::size_t keep);

// Appends the formatted line and a line feed.
template <class... Args>
void appendLine(std::string& out, std::string_view format, const Args&... args) {
  out += base::gofmt::sprintf(format, args...);
  out += '\n';
}

}  // namespace kavrilo::presenter
