/*
 * Feeds each input as text to the routing table parser, ignoring the result.
 */
#include "fuzz_input.h"
#include "nethealth/routing_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)kavrilo::nethealth::parseRoutingTable(kavrilo::fuzz::text(data, size));
  return 0;
}
