#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace kavrilo::app {

struct AnalyzeOptions {
  std::string inputPath;   // a saved report document
  std::string outputPath;  // empty: standard output
};

// `kavrilo analyze`: grades the document's "report" again with its
// "status_page" (any "analysis" in the file is ignored) and writes the graded
// document as indented JSON, the form of a saved report, to `out` (with a
// final newline) or to the output file (created with mode 0600, complete or
// not at all). Returns the exit status: 0 on success; 2 with one "kavrilo: "
// line on `err` and nothing written when the input cannot be read, is not a
// report document, or the output cannot be written; 1 when the document
// cannot be encoded. On `out`, C1 controls and DEL are escaped
// (EscapeTerminalControlsInJSON); the output file holds the document as
// saved.
// The JSON text with every C1 control (U+0080 to U+009F) and DEL written as
// a \u escape: the same document, harmless on a terminal. `json` must be the
// encoder's output (valid UTF-8, C0 controls already escaped).
std::string EscapeTerminalControlsInJSON(std::string_view json);

int AnalyzeReportFile(const AnalyzeOptions& options, std::ostream& out, std::ostream& err);

}  // namespace kavrilo::app
