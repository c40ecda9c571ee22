#pragma once

#include <string>

#include "json/fields.h"

namespace kavrilo::report {

// How the system resolver's answer for one name compares with the state
// network resolvers': "igual", "diferente", "ausente" (the system gave no
// address where the state resolvers did) or "publica" (the system gave only
// public addresses where the state resolvers gave private ones, as when a
// tunnel's resolvers are not in use).
struct DNSAnswerComparison {
  std::string Domain;
  json::List<std::string> SystemAddresses;
  json::List<std::string> EstadualAddresses;
  std::string Verdict;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("domain", r.Domain);
    f("system_addresses", r.SystemAddresses);
    f("estadual_addresses", r.EstadualAddresses);
    f("verdict", r.Verdict);
  }
};

}  // namespace kavrilo::report
