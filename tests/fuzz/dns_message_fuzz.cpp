/*
 * Feeds each raw fuzzer input to the DNS message head reader and ignores the result.
 */
#include "platform/dns/dns_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)kavrilo::platform::ReadDnsMessageHead({data, size});
  return 0;
}
