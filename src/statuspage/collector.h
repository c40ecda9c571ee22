#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/http_client.h"
#include "statuspage/snapshot.h"
#include "statuspage/zabbix_response.h"

namespace kavrilo::statuspage {

// Photographs the status page: fetches its service tree and keeps only the
// parts that are not in a normal state.
struct Collector {
  std::string URL;  // the status API address; empty when not configured
  platform::HttpClient Client;

  // One capture, tagged with the run step it was taken at. Never fails: an
  // unconfigured address, an unreachable server, a non-200 answer (whose body
  // is not read) or a body that is undecodable, larger than 1 MiB or cut off
  // are described inside the snapshot. Invalid UTF-8 in the body reads as
  // U+FFFD and text after the JSON value is ignored.
  Snapshot Capture(std::string_view stepID) const;
};

// The collector a run uses: the given address and a 5 s overall time-out.
Collector NewCollector(std::string url);

// The node as an issue when its status is not a normal one ("operational",
// "OK", "Normal", case-sensitive) or when any descendant is kept; children are
// filtered first and only the kept ones stay, in order. The tree is looked at
// to a depth of 256 levels, the node itself being the first.
std::optional<Issue> filterTree(const std::string& name, const std::string& status,
                                const json::List<ServiceNode>& children);

}  // namespace kavrilo::statuspage
