// The status page's answer, decoded and filtered as a capture does.
#include "fuzz_input.h"
#include "json/json.h"
#include "statuspage/collector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kavrilo::statuspage::ZabbixResponse answer;
  if (kavrilo::json::Decode(kavrilo::fuzz::text(data, size), answer)) return 0;
  if (answer.Groups) {
    for (const auto& group : *answer.Groups) {
      (void)kavrilo::statuspage::filterTree(group.Name, group.Status, group.Children);
    }
  }
  return 0;
}
