/*
 * Classes DNS lookups by server address into state, public and system groups, counts each group
 * and grades the counts. gradeDNS is tallyDNS followed by the grade of each tally. Server text is
 * compared exactly, so a state or public address in another spelling falls to the system group.
 */
#include "analysis/dns_grader.h"

#include <string>
#include <string_view>

#include "config/deployment.h"
#include "config/grading_limits.h"

namespace kavrilo::analysis {

bool isEstadualResolver(std::string_view server) {
  return server == "10.1.1.2" || server == "10.1.1.100";
}

bool isPublicResolver(std::string_view server) {
  return server == "8.8.8.8" || server == "1.1.1.1";
}

namespace {

void add(DNSTally& tally, const nethealth::DNSQueryResult& query) {
  ++tally.lookups;
  // A failed lookup is not also counted as slow, however long it took.
  if (!query.Error.empty()) {
    ++tally.failed;
  } else if (query.LookupTime > config::kSlowDNSLookup) {
    ++tally.slow;
  }
}

bool isInternalName(std::string_view domain) {
  // The leading dot leaves out the bare domain itself.
  const std::string suffix = "." + std::string(config::InternalSystemsDomain);
  return domain.ends_with(suffix);
}

}  // namespace

report::StatusIndicator DNSTally::grade() const {
  // Must precede the next test, where 0 failed of 0 lookups would read as bad.
  if (lookups == 0) return std::string(report::kStatusInfo);
  if (failed == lookups) return std::string(report::kStatusBad);
  if (failed > 0 || slow > 0) return std::string(report::kStatusWarning);
  return std::string(report::kStatusGood);
}

DNSTallies tallyDNS(const json::List<nethealth::DNSQueryResult>& queries,
                    const report::StatusIndicator& estadualConnectivity) {
  DNSTallies t;
  if (!queries) return t;
  for (const auto& query : *queries) {
    if (isEstadualResolver(query.Server)) {
      add(t.estadual, query);
    } else if (isPublicResolver(query.Server)) {
      add(t.internet, query);
    } else if (query.Error.empty() || !isInternalName(query.Domain) ||
               estadualConnectivity == report::kStatusReachable) {
      // A lookup left out is not counted at all, so if it was the only one the group grades info.
      add(t.system, query);
    }
  }
  return t;
}

DNSGrades gradeDNS(const json::List<nethealth::DNSQueryResult>& queries,
                   const report::StatusIndicator& estadualConnectivity) {
  const DNSTallies t = tallyDNS(queries, estadualConnectivity);
  // Positional: the order must match the fields of DNSGrades.
  return {t.estadual.grade(), t.internet.grade(), t.system.grade()};
}

}  // namespace kavrilo::analysis
