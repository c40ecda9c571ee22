/*
 * Loads the kernel's route file and parses it in two ways, for the default gateway alone or as a
 * list of routes. Both parsers go through one row reader, which splits lines into fields, converts
 * the numeric columns and drops lines that do not convert. Parsing needs just the text, so it
 * works on samples as well as on the real file.
 */
#include "platform/netif/linux/proc_net_route.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/errno_text.h"

namespace kavrilo::platform {

namespace {

constexpr uint32_t kRouteUp = 0x1;       // RTF_UP
constexpr uint32_t kRouteGateway = 0x2;  // RTF_GATEWAY
// 4 * 1,048,576 = 4,194,304 bytes, room for 32,768 lines of 128 bytes.
constexpr std::size_t kMaxRouteFile = 4 << 20;

// Accepts the text only if all of it is one number that fits 32 bits. "0000000G" stops at the G
// and an empty text has no digits, so both give nullopt.
std::optional<uint32_t> number(std::string_view text, int base) {
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// One row: Iface Destination Gateway Flags RefCnt Use Metric Mask ...
struct Row {
  // A view into the text given to rowsOf, so a Row must not outlive that text.
  std::string_view iface;
  uint32_t destination, gateway, flags, metric, mask;
};

// A run of blanks counts as one separator, so no field is ever empty.
std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// The rows that read as routes; the header does not.
std::vector<Row> rowsOf(std::string_view text) {
  std::vector<Row> rows;
  while (!text.empty()) {
    // A last line without a newline ends at the end of the text; the second min below keeps the
    // step past the newline within bounds.
    const std::size_t end = std::min(text.find('\n'), text.size());
    const auto f = fieldsOf(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    // The mask is field 7, so fewer than eight fields cannot be indexed below.
    if (f.size() < 8) continue;
    const auto destination = number(f[1], 16), gateway = number(f[2], 16), flags = number(f[3], 16),
               metric = number(f[6], 10), mask = number(f[7], 16);
    if (!destination || !gateway || !flags || !metric || !mask) continue;
    rows.push_back({f[0], *destination, *gateway, *flags, *metric, *mask});
  }
  return rows;
}

// The kernel prints an address as the 32-bit word it holds in memory, so
// putting the word back in memory restores the network byte order.
std::string dotted(uint32_t word) {
  in_addr address{};
  // On a little-endian machine 0x010200C0 lies in memory as C0 00 02 01, which reads as 192.0.2.1.
  address.s_addr = word;
  std::array<char, INET_ADDRSTRLEN> text{};
  inet_ntop(AF_INET, &address, text.data(), text.size());
  return text.data();
}

}  // namespace

base::Outcome<std::string> readProcNetRoute(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {{}, base::Error("open " + path + ": " + ErrnoText(errno))};
  std::string text;
  std::array<char, 16384> buffer;
  base::Error error;
  while (true) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // A signal interrupted the read before it delivered data, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = base::Error("read " + path + ": " + ErrnoText(errno));
      break;
    }
    if (n == 0) break;
    // Checked before appending, so the text never grows past the limit.
    if (text.size() + static_cast<std::size_t>(n) > kMaxRouteFile) {
      error = base::Error("read " + path + ": file too large");
      break;
    }
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (error) return {{}, error};
  return {std::move(text), {}};
}

base::Outcome<std::string> parseDefaultGateway(std::string_view procNetRoute) {
  std::optional<uint32_t> best;
  uint32_t bestMetric = 0;
  for (const Row& row : rowsOf(procNetRoute)) {
    if (row.destination != 0 || row.mask != 0) continue;
    if ((row.flags & kRouteUp) == 0 || (row.flags & kRouteGateway) == 0) continue;
    // The strict comparison keeps the first of equal metrics: 600, 100, 100 picks the second row.
    if (!best || row.metric < bestMetric) {
      best = row.gateway;
      bestMetric = row.metric;
    }
  }
  if (!best) return {{}, base::Error("nenhuma rota padrão encontrada")};
  return {dotted(*best), {}};
}

std::vector<KernelRoute> parseKernelRoutes(std::string_view procNetRoute) {
  std::vector<KernelRoute> routes;
  for (const Row& row : rowsOf(procNetRoute)) {
    // Flags and metric are not looked at, so routes that are down are listed too. The bit count
    // does not depend on byte order: 0x00FFFFFF gives 24.
    routes.push_back({.destination = dotted(row.destination),
                      .prefixLength = std::popcount(row.mask),
                      .gateway = dotted(row.gateway),
                      .interface = std::string(row.iface)});
  }
  return routes;
}

}  // namespace kavrilo::platform
