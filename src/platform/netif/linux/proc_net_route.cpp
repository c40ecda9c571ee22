#include "platform/netif/linux/proc_net_route.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kavrilo::platform {

namespace {

constexpr uint32_t kRouteUp = 0x1;       // RTF_UP
constexpr uint32_t kRouteGateway = 0x2;  // RTF_GATEWAY

std::optional<uint32_t> number(const std::string& text, int base) {
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

base::Outcome<std::string> parseDefaultGateway(std::string_view procNetRoute) {
  std::istringstream lines{std::string(procNetRoute)};
  std::string line;
  std::optional<uint32_t> best;
  uint32_t bestMetric = 0;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> f;
    for (std::string w; words >> w;) f.push_back(w);
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    if (f.size() < 8) continue;
    const auto destination = number(f[1], 16), gateway = number(f[2], 16), flags = number(f[3], 16),
               metric = number(f[6], 10), mask = number(f[7], 16);
    if (!destination || !gateway || !flags || !metric || !mask) continue;  // the header
    if (*destination != 0 || *mask != 0) continue;
    if ((*flags & kRouteUp) == 0 || (*flags & kRouteGateway) == 0) continue;
    if (!best || *metric < bestMetric) {
      best = *gateway;
      bestMetric = *metric;
    }
  }
  if (!best) return {{}, base::Error("nenhuma rota padrão encontrada")};

  // The kernel prints the address as the 32-bit word it holds in memory, so
  // putting the word back in memory restores the network byte order.
  in_addr address{};
  address.s_addr = *best;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return {text, {}};
}

}  // namespace kavrilo::platform
