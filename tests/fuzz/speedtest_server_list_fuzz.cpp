// The public speed-test service's server list, read and ordered by distance
// from a fixed position as the client does.
#include "fuzz_input.h"
#include "platform/speedtest/server_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto [servers, err] =
      kavrilo::platform::speedtest::ParseServerList(kavrilo::fuzz::text(data, size));
  if (!err) kavrilo::platform::speedtest::SortByDistance(servers, -15.78, -47.93);
  return 0;
}
