/*
 * Sorts DNS lookups into three groups by resolver address, keeps a tally for each and grades the
 * tallies. The state network and public resolvers are matched by exact address; any other server
 * falls to the system group, the only one where failed lookups may be dropped.
 */
#include "analysis/dns_grader.h"

#include <string>
#include <string_view>

#include "config/deployment.h"
#include "config/grading_limits.h"

namespace kavrilo::analysis {

namespace {

struct Tally {
  int lookups = 0;
  int failed = 0;
  int slow = 0;

  void add(const nethealth::DNSQueryResult& query) {
    ++lookups;
    // A failed lookup is not also counted as slow, and one that takes exactly the limit is not
    // slow.
    if (!query.Error.empty()) {
      ++failed;
    } else if (query.LookupTime > config::kSlowDNSLookup) {
      ++slow;
    }
  }

  report::StatusIndicator grade() const {
    // Must come first: with no lookups, failed equals lookups too and the group would grade bad.
    if (lookups == 0) return std::string(report::kStatusInfo);
    if (failed == lookups) return std::string(report::kStatusBad);
    if (failed > 0 || slow > 0) return std::string(report::kStatusWarning);
    return std::string(report::kStatusGood);
  }
};

bool isEstadualResolver(std::string_view server) {
  return server == "10.1.1.2" || server == "10.1.1.100";
}

bool isPublicResolver(std::string_view server) {
  return server == "8.8.8.8" || server == "1.1.1.1";
}

bool isInternalName(std::string_view domain) {
  // The leading dot admits subdomains only, not the bare domain or a longer name that merely ends
  // in the same letters.
  const std::string suffix = "." + std::string(config::InternalSystemsDomain);
  return domain.ends_with(suffix);
}

}  // namespace

DNSGrades gradeDNS(const json::List<nethealth::DNSQueryResult>& queries,
                   const report::StatusIndicator& estadualConnectivity) {
  Tally estadual, internet, system;
  if (queries) {
    for (const auto& query : *queries) {
      if (isEstadualResolver(query.Server)) {
        estadual.add(query);
      } else if (isPublicResolver(query.Server)) {
        internet.add(query);
      } else if (query.Error.empty() || !isInternalName(query.Domain) ||
                 estadualConnectivity == report::kStatusReachable) {
        system.add(query);
      }
    }
  }
  return {estadual.grade(), internet.grade(), system.grade()};
}

}  // namespace kavrilo::analysis
