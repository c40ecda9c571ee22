/*
 * Turns routes into RouteEntry rows from two sources: a list of kernel routes, and the text
 * netstat prints. For the text, getRoutingTable finds and runs the tool and hands its stdout to
 * parseRoutingTable, which cuts it into lines, splits each on whitespace and keeps those isRow
 * accepts. Nothing is kept between calls, and neither path sets Metric, so it stays at its
 * default.
 */
#include "nethealth/routing_table.h"

#include <array>
#include <sstream>
#include <string>

#include "base/gofmt.h"
#include "platform/netif/route_command.h"

namespace kavrilo::nethealth {

namespace {

// First fields of the lines that are titles or column headers, not rows.
constexpr std::array<std::string_view, 4> kNotRows = {"Destination", "Routing",
                                                      "Internet:", "Kernel"};
constexpr std::size_t kQuotedBytes = 100;

std::vector<std::string> fieldsOf(std::string_view line) {
  std::istringstream words{std::string(line)};
  std::vector<std::string> fields;
  for (std::string word; words >> word;) fields.push_back(std::move(word));
  return fields;
}

// Both tests are needed: "Kernel IP routing table" splits into exactly 4 fields, so the count
// alone would let that title pass as a row.
bool isRow(const std::vector<std::string>& fields) {
  if (fields.size() < 4) return false;
  for (std::string_view title : kNotRows) {
    if (fields.front() == title) return false;
  }
  return true;
}

}  // namespace

std::vector<RouteEntry> routeEntries(const std::vector<platform::KernelRoute>& routes) {
  std::vector<RouteEntry> entries;
  for (const platform::KernelRoute& r : routes) {
    const bool isDefault = r.destination == "0.0.0.0" && r.prefixLength == 0;
    entries.push_back({.Destination = isDefault
                                          ? "Default (0.0.0.0)"
                                          : r.destination + "/" + std::to_string(r.prefixLength),
                       .Gateway = r.gateway,
                       .Interface = r.interface});
  }
  return entries;
}

base::Outcome<std::vector<RouteEntry>> getRoutingTable(platform::CommandRunner& runner) {
  const auto [path, lookErr] = runner.LookPath("netstat");
  if (lookErr) return {{}, base::Error("ferramenta 'netstat' não encontrada")};
  const auto [result, runErr] = runner.Run(path, platform::RoutingTableArgs(),
                                           {.capture = platform::OutputCapture::kStdoutOnly});
  // A failed run is an error even if it printed rows; its stdout is then not parsed.
  if (runErr) return {{}, base::wrapf("falha ao executar netstat: %w", runErr)};
  return parseRoutingTable(result.stdoutText);
}

base::Outcome<std::vector<RouteEntry>> parseRoutingTable(std::string_view output) {
  base::Outcome<std::vector<RouteEntry>> out;
  std::size_t start = 0;
  while (start < output.size()) {
    // Without a final newline find gives npos, which min turns into the end of the text, so the
    // last line is still read.
    const std::size_t end = std::min(output.find('\n', start), output.size());
    const std::vector<std::string> fields = fieldsOf(output.substr(start, end - start));
    start = end + 1;
    if (!isRow(fields)) continue;
    out.value.push_back({.Destination = fields[0] == "default" ? "Default (0.0.0.0)" : fields[0],
                         .Gateway = fields[1],
                         .Interface = fields.back()});
  }
  // Text without a single row, even a bare header, counts as an unknown format.
  if (out.value.empty() && !output.empty()) {
    std::string shown(output.substr(0, kQuotedBytes));
    if (output.size() > kQuotedBytes) shown += "...";
    out.error = base::wrapf(
        "[Routing Parser macOS] ERRO: Falha ao parsear tabela (formato desconhecido?). Output: %q",
        shown);
  }
  return out;
}

}  // namespace kavrilo::nethealth
