// The public speed-test service's XML configuration, read as the client does.
#include "fuzz_input.h"
#include "platform/speedtest/client_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)kavrilo::platform::speedtest::ParseClientConfig(kavrilo::fuzz::text(data, size));
  return 0;
}
