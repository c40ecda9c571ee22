/*
 * Feeds each input to the ping output parser, with one fixed address.
 */
#include "fuzz_input.h"
#include "nethealth/ping_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)kavrilo::nethealth::parsePingOutput(kavrilo::fuzz::text(data, size), "192.0.2.1");
  return 0;
}
