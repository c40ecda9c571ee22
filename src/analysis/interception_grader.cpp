/*
 * Maps the verdict words of one interception check to grades, the HTTP and DNS verdicts each on
 * its own. Matching is exact, and a word the function does not know, an empty one included, grades
 * as info, so a new verdict word needs its own branch.
 */
#include "analysis/interception_grader.h"

#include <string>

namespace kavrilo::analysis {

report::StatusIndicator gradeInterception(const nethealth::InterceptionCheck& check) {
  const std::string& v = check.Verdict;
  if (v == "normal") return std::string(report::kStatusGood);
  if (v == "portal_cativo") return std::string(report::kStatusBad);
  if (v == "proxy_autenticacao" || v == "resposta_inesperada") {
    return std::string(report::kStatusWarning);
  }
  return std::string(report::kStatusInfo);
}

report::StatusIndicator gradeDNSRewrite(const nethealth::InterceptionCheck& check) {
  if (check.DNSVerdict == "nxdomain") return std::string(report::kStatusGood);
  if (check.DNSVerdict == "reescrita") return std::string(report::kStatusWarning);
  return std::string(report::kStatusInfo);
}

}  // namespace kavrilo::analysis
