#include <map>
#include <string>

#include "base/log.h"
#include "fuzz_input.h"
#include "sysmetrics/iostat_parser.h"

// The parser logs unexpected output; the log would only slow the run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kavrilo::base::SetLogSink([](std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view output = kavrilo::fuzz::text(data, size);
  static const std::map<std::string, std::string> mounts = {{"disk0", "/"}};
  (void)kavrilo::sysmetrics::parseIostatOutput(output, mounts);
  (void)kavrilo::sysmetrics::iostatArguments(true, output);
  return 0;
}
