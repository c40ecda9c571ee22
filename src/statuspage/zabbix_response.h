#pragma once

#include <string>

#include "json/fields.h"

namespace kavrilo::statuspage {

// One node of the status API's service tree; Children may be absent.
struct ServiceNode {
  std::string Name;
  std::string Status;
  json::List<ServiceNode> Children;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("name", r.Name);
    f("status", r.Status);
    f("children", r.Children);
  }
};

// The status API's answer. Members it sends beyond these are ignored when
// decoding.
struct ZabbixResponse {
  std::string LastUpdated;
  std::string GlobalState;
  json::List<ServiceNode> Groups;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("last_updated", r.LastUpdated);
    f("global_state", r.GlobalState);
    f("groups", r.Groups);
  }
};

}  // namespace kavrilo::statuspage
