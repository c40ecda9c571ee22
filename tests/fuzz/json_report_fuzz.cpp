// Saved report documents as `kavrilo analyze` and `render` read them back.
#include "fuzz_input.h"
#include "json/json.h"
#include "report/analyzed_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kavrilo::report::AnalyzedReport document;
  if (!kavrilo::json::Decode(kavrilo::fuzz::text(data, size), document)) {
    // What decoded must encode again (NaN cannot come from JSON text).
    (void)kavrilo::json::Encode(document, kavrilo::json::Style::kIndented);
  }
  return 0;
}
