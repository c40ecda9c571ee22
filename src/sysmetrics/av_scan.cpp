#include "sysmetrics/av_scan.h"

#include <algorithm>
#include <string_view>

#include "sysmetrics/security_patterns.h"

namespace kavrilo::sysmetrics {

namespace {

// Folds ASCII letters only: std::tolower follows the process's locale, and
// under a Turkish one it leaves 'I' alone, so "SENTINELD" would be missed.
// Every pattern is ASCII, so other bytes need no folding to match.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

std::string productName(const SecurityPattern& row) {
  if (!row.reportedAs.empty()) return std::string(row.reportedAs);
  std::string_view name = row.pattern;
  if (name.ends_with(".exe")) name.remove_suffix(4);
  return std::string(name);
}

}  // namespace

std::string detectSecurityProducts(const std::vector<std::string>& processNames) {
  std::vector<std::string> found;
  for (const std::string& name : processNames) {
    const std::string haystack = lower(name);
    for (const SecurityPattern& row : SecurityPatterns()) {
      if (haystack.find(lower(row.pattern)) == std::string::npos) continue;
      std::string product = productName(row);
      if (std::find(found.begin(), found.end(), product) == found.end()) {
        found.push_back(std::move(product));
      }
    }
  }
  if (found.empty()) return "Não detectado";
  std::string joined;
  for (const std::string& product : found) {
    if (!joined.empty()) joined += ", ";
    joined += product;
  }
  return joined;
}

std::string scanProcessesForAV(platform::HostMetrics& host) {
  const auto [processes, error] = host.Processes();
  if (error) return "Erro ao listar processos";
  std::vector<std::string> names;
  for (const platform::ProcessSample& p : processes) {
    if (p.name) names.push_back(*p.name);
  }
  return detectSecurityProducts(names);
}

}  // namespace kavrilo::sysmetrics
