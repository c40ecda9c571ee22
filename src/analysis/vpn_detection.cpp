/*
 * Decides from routes, interfaces, pings, traceroutes and observed addresses whether the machine
 * works through a VPN. analyzeVPN first looks for direct access to the state network, which ends
 * the analysis. Otherwise the weigh functions run one after another on a shared Score, adding
 * points and a sentence for what they find; their order is the order of the sentences in the
 * report. The total is then zeroed if the evidence is weak, capped, and turned into likelihood,
 * verdict and status. The address blocks they compare against are parsed once and shared.
 */
#include "analysis/vpn_detection.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/address_block.h"
#include "analysis/grade.h"
#include "base/gofmt.h"
#include "config/targets.h"

namespace kavrilo::analysis {

namespace {

// These weights only have meaning next to the limits below. With a single finding needing 70
// points, kPoolEstadualAddressPoints is the one weight that can stand alone; a finding worth 40 or
// less needs company.
constexpr int kTunnelInterfacePoints = 40;
constexpr int kCorporateSplitRoutePoints = 40;
constexpr int kGenericSplitRoutePoints = 10;
constexpr int kGovernmentPublicIPPoints = 20;
constexpr int kShortTraceroutePoints = 30;
constexpr int kSlowInternalPingPoints = 10;
constexpr int kPoolInterfaceAddressPoints = 30;
constexpr int kPoolEstadualAddressPoints = 80;

// Fewer points than this, or a single finding worth less than the second
// limit, is not trusted.
constexpr int kWeakScore = 30;
constexpr int kSingleFindingScore = 70;
// Two findings of 40 and 20 points give 60 and stay below detection, while 40 and 30 give 70 and
// reach it.
constexpr int kDetectedScore = 65;
constexpr int kMaxScore = 100;
// An internal target reached in this many hops or fewer sits next door.
constexpr size_t kMaxDirectHops = 4;
// A mean round trip above this to an internal target suggests encapsulation.
constexpr int64_t kSlowInternalPingMs = 100;

// Entries must be lower case, because containsAny lowers the searched text but not the patterns.
// The array size must match the entries: a surplus slot would be an empty view, which is found in
// every text. Matching is by substring, so "tun" also covers a name like utun3.
constexpr std::array<std::string_view, 12> kTunnelPatterns = {
    "vpn",   "tun",      "tap",       "fortinet", "wireguard", "anyconnect",
    "pangp", "zerotier", "tailscale", "cisco",    "openvpn",   "secuclients"};
// Routes through these interfaces are left out of the split tunnel check. The match is literal:
// vmnet8 contains none of the patterns and is examined like a physical interface.
constexpr std::array<std::string_view, 7> kVirtualMachinePatterns = {
    "wsl", "hyper-v", "vmware", "docker", "virtualbox", "container", "vethernet"};

struct Blocks {
  AddressBlock corporate, private172, private192;
  std::vector<AddressBlock> publicIP, vpnPool;
};

// Invalid entries of the built-in tables are skipped rather than trusted.
template <size_t N>
std::vector<AddressBlock> parseBlocks(const std::array<std::string_view, N>& texts) {
  std::vector<AddressBlock> blocks;
  for (std::string_view text : texts) {
    if (auto block = ParseAddressBlock(text)) blocks.push_back(*block);
  }
  return blocks;
}

// Parses the tables on the first call and returns the same object afterwards; the language makes
// that initialization safe across threads. The three literal blocks are dereferenced unchecked, so
// they must remain texts that ParseAddressBlock accepts.
const Blocks& blocks() {
  static const Blocks parsed{
      .corporate = *ParseAddressBlock("10.0.0.0/8"),
      .private172 = *ParseAddressBlock("172.16.0.0/12"),
      .private192 = *ParseAddressBlock("192.168.0.0/16"),
      .publicIP = parseBlocks(config::PublicIPBlocks),
      .vpnPool = parseBlocks(config::VPNPoolBlocks),
  };
  return parsed;
}

// A text that does not parse as an address lies in no block, so callers need no check of their
// own.
bool liesInAny(std::string_view text, const std::vector<AddressBlock>& list) {
  std::optional<IPAddress> address = ParseIPAddress(text);
  return address && std::any_of(list.begin(), list.end(), [&](const AddressBlock& block) {
           return Contains(block, *address);
         });
}

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  // std::tolower is undefined for negative values, which a plain char may hold for non-ASCII
  // bytes; hence the cast.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// True as soon as one pattern occurs anywhere in the text, ignoring the text's case. Several hits
// in one text still give a single true, so an interface name is counted once.
template <size_t N>
bool containsAny(std::string_view text, const std::array<std::string_view, N>& patterns) {
  const std::string lower = lowerCase(text);
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](std::string_view p) { return lower.find(p) != lower.npos; });
}

bool isDefaultRoute(const nethealth::RouteEntry& route) {
  return route.Destination.starts_with("0.0.0.0") || route.Destination.starts_with("Default");
}

bool isInternalTarget(std::string_view target) {
  return target.starts_with("10.") || target.starts_with("172.16");
}

std::string_view trimSpace(std::string_view text) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// The findings and their points so far.
struct Score {
  int points = 0;
  std::vector<std::string> factors;

  // Keeps points and sentences in step. analyzeVPN relies on the number of sentences as the number
  // of findings, so points added without one would change when a score is discarded.
  void add(int more, std::string sentence) {
    points += more;
    factors.push_back(std::move(sentence));
  }
};

void weighInterfaceNames(const VPNEvidence& e, Score& score) {
  if (!e.interfaces) return;
  // Goes through all interfaces without stopping at a match, so two tunnel interfaces give 80
  // points. The other weigh functions stop at their first full finding.
  for (const auto& iface : *e.interfaces) {
    if (containsAny(iface.Name, kTunnelPatterns)) {
      score.add(kTunnelInterfacePoints,
                base::gofmt::sprintf("Interface suspeita encontrada: %s", iface.Name));
    }
  }
}

// A route into a private network that leaves through another interface than
// the default route is what a split tunnel installs. Host routes, routes of
// virtual machines and anything that is not an address are no such sign.
void weighSplitTunnelRoutes(const VPNEvidence& e, Score& score) {
  if (!e.routes) return;
  // The first default route in the list is the reference. Without one, or without its interface,
  // there is nothing to compare the other routes with.
  const auto defaultRoute = std::find_if(e.routes->begin(), e.routes->end(), isDefaultRoute);
  if (defaultRoute == e.routes->end() || defaultRoute->Interface.empty()) return;

  // Several generic routes count once. Their sentence is added where the first one is met, to keep
  // the order found, and the points follow after the loop.
  bool genericSeen = false;
  for (const auto& route : *e.routes) {
    if (isDefaultRoute(route) || route.Destination.find("/32") != std::string::npos ||
        route.Destination.find("255.255.255.255") != std::string::npos ||
        containsAny(route.Interface, kVirtualMachinePatterns) ||
        route.Interface == defaultRoute->Interface) {
      continue;
    }
    std::string_view destination = route.Destination;
    std::optional<IPAddress> address =
        ParseIPAddress(trimSpace(destination.substr(0, destination.find('/'))));
    if (!address) continue;
    // A corporate route ends the scan. A generic route met earlier keeps its 10 points, giving 50
    // together; one listed later is not looked at.
    if (Contains(blocks().corporate, *address)) {
      score.add(kCorporateSplitRoutePoints,
                base::gofmt::sprintf("Rota Split-Tunneling para Rede Corporativa (10.x): %s via %s",
                                     route.Destination, route.Interface));
      break;
    }
    if (!genericSeen &&
        (Contains(blocks().private172, *address) || Contains(blocks().private192, *address))) {
      genericSeen = true;
      score.factors.push_back(base::gofmt::sprintf(
          "Rota Split-Tunneling genérica detectada (ex: %s)", route.Destination));
    }
  }
  if (genericSeen) score.points += kGenericSplitRoutePoints;
}

void weighShortTraceroute(const VPNEvidence& e, Score& score) {
  if (!e.traceroutes) return;
  for (const auto& [target, hops] : *e.traceroutes) {
    // The empty check has to come before hops->back(), which is undefined on an empty list.
    if (!isInternalTarget(target) || !hops || hops->empty() || hops->size() > kMaxDirectHops) {
      continue;
    }
    const nethealth::TraceHop& last = hops->back();
    // Silent hops on the way do not matter, but the last one must have answered with the target's
    // own address; a short trace that ended elsewhere proves no direct path. The first such target
    // ends the search, so the points are given once.
    if (last.Success && last.Address == target) {
      score.add(kShortTraceroutePoints,
                base::gofmt::sprintf("Acesso direto à rede interna: %s em %d saltos", target,
                                     hops->size()));
      return;
    }
  }
}

void weighSlowInternalPing(const VPNEvidence& e, Score& score) {
  if (!e.targetPings) return;
  for (const auto& ping : *e.targetPings) {
    // The comparison uses whole milliseconds: 100.9 ms becomes 100, which is not above the limit,
    // and 101.9 ms becomes 101, which is.
    const int64_t ms = wholeMilliseconds(ping.AvgLatency);
    if (isInternalTarget(ping.Target) && ping.PacketLossPercent < 100 && ms > kSlowInternalPingMs) {
      score.add(
          kSlowInternalPingPoints,
          base::gofmt::sprintf("Latência alta para rede interna (%s: %dms) sugere encapsulamento",
                               ping.Target, ms));
      return;
    }
  }
}

// Interface addresses are usually in prefix notation, whose address part
// counts; a text without a prefix must be an address as a whole.
std::optional<IPAddress> interfaceAddress(std::string_view text) {
  if (text.find('/') == text.npos) return ParseIPAddress(text);
  std::optional<AddressBlock> block = ParseAddressBlock(text);
  if (!block) return std::nullopt;
  return block->base;
}

void weighPoolInterfaceAddress(const VPNEvidence& e, Score& score) {
  if (!e.interfaces) return;
  for (const auto& iface : *e.interfaces) {
    if (!iface.IPAddresses) continue;
    for (std::string_view text : *iface.IPAddresses) {
      std::optional<IPAddress> address = interfaceAddress(text);
      if (!address) continue;
      // The first pool address on any interface returns from the function, so further ones add
      // neither points nor sentences.
      for (const AddressBlock& block : blocks().vpnPool) {
        if (Contains(block, *address)) {
          score.add(kPoolInterfaceAddressPoints,
                    base::gofmt::sprintf("Interface com IP de VPN da ORVANTE: %s (%s)", iface.Name,
                                         CanonicalText(*address)));
          return;
        }
      }
    }
  }
}

// The one result that carries likelihood 0 together with sentences explaining why, without the
// sentence about a discarded VPN.
report::VPNAnalysisResult directAccess(const std::string& publicIP, const std::string& internalIP) {
  return {
      .IsDetected = false,
      .Likelihood = 0,
      .Factors =
          std::vector<std::string>{
              "Acesso Físico/Direto à Rede Metro Detectado.",
              base::gofmt::sprintf(
                  "IP Público Orvante (%s) + IP Interno Metro (%s) fora do Pool VPN.", publicIP,
                  internalIP),
              "Ignorando interfaces virtuais (WSL/VirtualBox) devido à confirmação de rede física.",
          },
      .Status = std::string(report::kStatusGood),
  };
}

// Scores below 30 have been zeroed by the time this is called, so info in practice covers 30 to
// 64.
report::StatusIndicator verdictStatus(int likelihood) {
  if (likelihood == 0) return std::string(report::kStatusGood);
  if (likelihood < kDetectedScore) return std::string(report::kStatusInfo);
  return std::string(report::kStatusWarning);
}

}  // namespace

report::VPNAnalysisResult analyzeVPN(const VPNEvidence& e) {
  const bool governmentPublicIP = liesInAny(e.speedtestClientIP, blocks().publicIP);
  // The state network's view is used only if the Internet run gave no address; a non-empty
  // Internet address wins even when it is not internal.
  const std::string& observedIP =
      e.internetDetectedIP.empty() ? e.estadualDetectedIP : e.internetDetectedIP;
  // Runs before any scoring, so tunnel-like interface names cannot outweigh confirmed direct
  // access. An address inside the pool is excluded because it points to a VPN.
  if (governmentPublicIP && LiesIn(observedIP, blocks().corporate) &&
      !liesInAny(observedIP, blocks().vpnPool)) {
    return directAccess(e.speedtestClientIP, observedIP);
  }

  Score score;
  weighInterfaceNames(e, score);
  weighSplitTunnelRoutes(e, score);
  if (governmentPublicIP) {
    score.add(kGovernmentPublicIPPoints,
              base::gofmt::sprintf("IP Público (%s) pertence à rede do Governo (Possível VPN Full "
                                   "ou Acesso Direto não confirmado)",
                                   e.speedtestClientIP));
  }
  weighShortTraceroute(e, score);
  weighSlowInternalPing(e, score);
  weighPoolInterfaceAddress(e, score);
  if (liesInAny(e.estadualDetectedIP, blocks().vpnPool)) {
    score.add(kPoolEstadualAddressPoints,
              base::gofmt::sprintf("Conexão na Rede Estadual originada de IP Pool VPN ORVANTE: %s",
                                   e.estadualDetectedIP));
  }

  // One tunnel interface, 40 points and one sentence, is discarded; a pool address on an interface
  // plus the government address, 30 + 20 = 50 with two sentences, is kept. The count must be taken
  // before the discard sentence is appended. The earlier sentences stay in the report.
  if (score.points > 0 && (score.points < kWeakScore ||
                           (score.factors.size() <= 1 && score.points < kSingleFindingScore))) {
    score.factors.push_back(
        "VPN Descartada: Probabilidade baixa ou evidência única insuficiente (Considerado Falso "
        "Positivo).");
    score.points = 0;
  }

  const int likelihood = std::min(score.points, kMaxScore);
  report::VPNAnalysisResult result;
  result.IsDetected = likelihood >= kDetectedScore;
  result.Likelihood = likelihood;
  // Without findings Factors stays absent instead of becoming an empty list.
  if (!score.factors.empty()) result.Factors = std::move(score.factors);
  result.Status = verdictStatus(likelihood);
  return result;
}

}  // namespace kavrilo::analysis
