/*
 * Sorts the DNS answers of one run into two address sets per domain, the state resolvers' and the
 * system's, and turns each comparable pair into a verdict word. Addresses are spelled canonically
 * and kept in sets, so order, repeats and spelling do not affect the comparison. The caller must
 * have settled the state network connectivity first, since an unreachable network ends the work
 * before any answer is read.
 */
#include "analysis/dns_comparison.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "analysis/address_block.h"
#include "analysis/dns_grader.h"

namespace kavrilo::analysis {

namespace {

using Addresses = std::set<std::string>;

struct Answers {
  bool systemAsked = false;
  Addresses system;
  Addresses estadual;
};

bool isPrivate(const std::string& text) {
  // The lambda dereferences each parse result, so an entry added here must be a valid block.
  static constexpr std::string_view kPrivateBlocks[] = {"10.0.0.0/8", "172.16.0.0/12",
                                                        "192.168.0.0/16", "fc00::/7"};
  return std::any_of(
      std::begin(kPrivateBlocks), std::end(kPrivateBlocks),
      [&](std::string_view block) { return LiesIn(text, *ParseAddressBlock(block)); });
}

// The address in its usual form, so that "::1" and "0::1" compare equal; a
// text that is no address is kept as it came.
std::string canonical(const std::string& text) {
  const auto address = ParseIPAddress(text);
  return address ? CanonicalText(*address) : text;
}

std::string verdictOf(const Answers& a) {
  // Must come first: none_of over an empty set is true, so a missing answer could otherwise pass
  // as public.
  if (a.system.empty()) return "ausente";
  if (a.system == a.estadual) return "igual";
  const bool statePrivate = std::any_of(a.estadual.begin(), a.estadual.end(), isPrivate);
  const bool systemPublic = std::none_of(a.system.begin(), a.system.end(), isPrivate);
  return statePrivate && systemPublic ? "publica" : "diferente";
}

}  // namespace

DNSComparison compareDNSAnswers(const json::List<nethealth::DNSQueryResult>& queries,
                                const report::StatusIndicator& estadualConnectivity) {
  DNSComparison out{.grade = std::string(report::kStatusInfo)};
  if (!queries || estadualConnectivity == report::kStatusUnreachable) return out;

  std::map<std::string, Answers> byDomain;
  for (const nethealth::DNSQueryResult& q : *queries) {
    if (isPublicResolver(q.Server)) continue;
    Answers& a = byDomain[q.Domain];
    const bool estadual = isEstadualResolver(q.Server);
    // Marked before the error check, so that a failed lookup still counts as asked and the domain
    // can end as "ausente".
    if (!estadual) a.systemAsked = true;
    if (!q.Error.empty() || !q.Addresses) continue;
    for (const std::string& address : *q.Addresses) {
      (estadual ? a.estadual : a.system).insert(canonical(address));
    }
  }

  std::vector<report::DNSAnswerComparison> comparisons;
  for (const auto& [domain, a] : byDomain) {
    // Without a state answer there is nothing to hold the system's against; with one, an empty
    // system set is kept.
    if (!a.systemAsked || a.estadual.empty()) continue;
    comparisons.push_back({
        .Domain = domain,
        .SystemAddresses = std::vector<std::string>(a.system.begin(), a.system.end()),
        .EstadualAddresses = std::vector<std::string>(a.estadual.begin(), a.estadual.end()),
        .Verdict = verdictOf(a),
    });
  }
  if (!comparisons.empty()) {
    const bool allAgree = std::all_of(comparisons.begin(), comparisons.end(),
                                      [](const auto& c) { return c.Verdict == "igual"; });
    out.grade = allAgree ? report::kStatusGood : report::kStatusWarning;
  }
  out.comparisons = std::move(comparisons);
  return out;
}

}  // namespace kavrilo::analysis
