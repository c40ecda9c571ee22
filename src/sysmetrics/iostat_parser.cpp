#include "sysmetrics/iostat_parser.h"

#include <re2/re2.h>

#include <charconv>
#include <system_error>

#include "base/log.h"
#include "sysmetrics/device_mounts.h"
#include "sysmetrics/log_tag.h"

namespace kavrilo::sysmetrics {

namespace {

// Every piece between line feeds, the empty one after a final line feed
// included, so "a\nb\n" is three lines.
std::vector<std::string_view> splitAtLineFeeds(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

// A number as the report writes it; 0 when the digits and dots do not form
// one (such as "1.2.3").
double readNumber(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit, so the end check is needed: "1.2.3"
  // reads as 1.2 with ".3" left over, and gives 0.
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

std::vector<std::string> iostatArguments(bool probeSucceeded, std::string_view probeOutput) {
  if (probeSucceeded && probeOutput.find("-c") != std::string_view::npos) {
    return {"-d", "-w", "5", "-c", "2"};
  }
  return {"-d", "-w", "5", "2"};
}

std::vector<std::string_view> lastIostatBlock(const std::vector<std::string_view>& lines) {
  // Compares before it decrements, so the unsigned index runs from size - 1 down to 0 and an empty
  // input skips the loop.
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (lines[i].starts_with("disk"))
      return {lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end()};
  }
  return {};
}

std::vector<DiskIOStats> parseIostatBlock(const std::vector<std::string_view>& block,
                                          const std::map<std::string, std::string>& mounts) {
  static const RE2 kLine(R"(^(\S+)\s+([\d\.]+)\s+([\d\.]+)\s+([\d\.]+))");
  std::vector<DiskIOStats> stats;
  for (std::string_view line : block) {
    // Pieces of the line, not strings: the copies are made here rather than
    // inside the regular expression library, which keeps every allocation in
    // code the sanitizers can trace (their stack records otherwise grow with
    // each new input under the fuzzer).
    re2::StringPiece device, throughput;
    if (!RE2::PartialMatch(line, kLine, &device, nullptr, nullptr, &throughput)) continue;
    const double half = readNumber(throughput) / 2;
    std::string name(device);
    stats.push_back({
        .Device = name,
        .Mountpoint = mountpointOf(mounts, name),
        .ReadMBs = half,
        .WriteMBs = half,
    });
  }
  return stats;
}

json::List<DiskIOStats> parseIostatOutput(std::string_view output,
                                          const std::map<std::string, std::string>& mounts) {
  const auto lines = splitAtLineFeeds(output);
  if (lines.size() < 4) {
    base::LogLine(std::string(kPlatformLogTag) + "saída inesperada do iostat");
    return std::nullopt;
  }
  auto stats = parseIostatBlock(lastIostatBlock(lines), mounts);
  // Enough lines but no readable device row also gives no list, this time without a log line.
  if (stats.empty()) return std::nullopt;
  return stats;
}

}  // namespace kavrilo::sysmetrics
