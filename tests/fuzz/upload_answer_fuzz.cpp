// The central server's answer to a report upload, decoded and written back
// into a report document as the client does.
#include "fuzz_input.h"
#include "json/json.h"
#include "report/upload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kavrilo::report::APIResponse answer;
  if (kavrilo::json::Decode(kavrilo::fuzz::text(data, size), answer)) return 0;
  (void)kavrilo::json::Encode(answer);
  return 0;
}
