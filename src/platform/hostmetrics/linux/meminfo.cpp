/*
 * Collects the "key: number unit" lines into a map of byte counts, then derives total, available,
 * used and percentage from a few of them. The map is filled first so the order of the lines does
 * not matter.
 */
#include "platform/hostmetrics/linux/meminfo.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "platform/hostmetrics/linux/text_fields.h"

namespace kavrilo::platform {

base::Outcome<VirtualMemory> parseMeminfo(std::string_view text) {
  // "MemTotal:       16318756 kB": the unit is always kB (1024 bytes).
  std::map<std::string, uint64_t, std::less<>> bytes;
  for (std::string_view line : splitLines(text)) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const auto fields = splitFields(line.substr(colon + 1));
    if (fields.empty()) continue;
    // Lines without a unit, such as HugePages_Total, are plain counts and must not be scaled.
    const uint64_t scale = fields.size() > 1 && fields[1] == "kB" ? 1024 : 1;
    bytes[std::string(line.substr(0, colon))] = parseUnsigned(fields[0]) * scale;
  }
  // The optional keeps a missing key apart from a zero one: a MemAvailable of 0 is taken as it is
  // and does not trigger the fallback.
  const auto get = [&bytes](std::string_view key) -> std::optional<uint64_t> {
    const auto it = bytes.find(key);
    return it == bytes.end() ? std::nullopt : std::optional(it->second);
  };

  base::Outcome<VirtualMemory> out;
  VirtualMemory& m = out.value;
  m.total = get("MemTotal").value_or(0);
  if (m.total == 0) {
    out.error = base::Error("/proc/meminfo: no MemTotal");
    return out;
  }
  m.available = get("MemAvailable")
                    .value_or(get("MemFree").value_or(0) + get("Buffers").value_or(0) +
                              get("Cached").value_or(0));
  // Without this cap, an available figure above the total would wrap the unsigned subtraction that
  // follows.
  m.available = std::min(m.available, m.total);
  m.used = m.total - m.available;
  m.usedPercent = static_cast<double>(m.used) / static_cast<double>(m.total) * 100;
  return out;
}

}  // namespace kavrilo::platform
