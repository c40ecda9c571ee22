/*
 * Feeds each input as text to the traceroute output parser, ignoring the result.
 */
#include "fuzz_input.h"
#include "nethealth/traceroute_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)kavrilo::nethealth::parseTracerouteOutput(kavrilo::fuzz::text(data, size));
  return 0;
}
