#pragma once

#include <string_view>
#include <vector>

#include "nethealth/network_health.h"
#include "report/status_indicator.h"

namespace kavrilo::analysis {

// The grades of the lookups through the state network's resolvers, the
// public resolvers and the system's own resolver, in that order.
struct DNSGrades {
  report::StatusIndicator estadual;
  report::StatusIndicator internet;
  report::StatusIndicator system;
};

// Whether a resolver is one of the state network's, or one of the public
// ones; any other is the system's own.
bool isEstadualResolver(std::string_view server);
bool isPublicResolver(std::string_view server);

// How the lookups of one resolver group went.
struct DNSTally {
  int lookups = 0;
  int failed = 0;
  int slow = 0;  // answered, but slower than the slow-lookup limit

  // Info without lookups, bad when all failed, attention when any failed or
  // was slow, good otherwise.
  report::StatusIndicator grade() const;
};

struct DNSTallies {
  DNSTally estadual;
  DNSTally internet;
  DNSTally system;
};

// The lookups counted per resolver group, with the same rule for the system
// resolver's internal-systems names as gradeDNS.
DNSTallies tallyDNS(const json::List<nethealth::DNSQueryResult>& queries,
                    const report::StatusIndicator& estadualConnectivity);

// Grades each resolver group: info without lookups, bad when all failed,
// attention when any failed or was slow, good otherwise. A failed lookup of
// an internal-systems name through the system resolver is left out unless the
// state network connectivity is "✅ Acessível": off that network it cannot
// succeed, so it says nothing about the resolver.
DNSGrades gradeDNS(const json::List<nethealth::DNSQueryResult>& queries,
                   const report::StatusIndicator& estadualConnectivity);

}  // namespace kavrilo::analysis
