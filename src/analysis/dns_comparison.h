#pragma once

#include "json/fields.h"
#include "nethealth/network_health.h"
#include "report/dns_answer_comparison.h"
#include "report/status_indicator.h"

namespace kavrilo::analysis {

struct DNSComparison {
  json::List<report::DNSAnswerComparison> comparisons;  // by domain
  report::StatusIndicator grade;
};

// Compares, name by name, the addresses the system's own resolvers gave with
// those the state network's resolvers gave, for every name both were asked
// and the state resolvers answered. Good when every answer agrees, attention
// when any is different, missing or public where the state's is private,
// info when nothing could be compared (the state network was not reachable,
// or the system asks the state resolvers themselves).
DNSComparison compareDNSAnswers(const json::List<nethealth::DNSQueryResult>& queries,
                                const report::StatusIndicator& estadualConnectivity);

}  // namespace kavrilo::analysis
