/*
 * Keeps a tool's flags as one list of pairs and derives two forms from it: Args builds the
 * arguments for a run, MakeToolCommand the text to show. Both recognise the count by comparing a
 * whole value with "%d"; nothing is used as a format string.
 */
#include "nethealth/command_lines.h"

namespace kavrilo::nethealth {

namespace {

constexpr std::string_view kCountValue = "%d";
constexpr std::string_view kCountShown = "<count>";

}  // namespace

std::vector<std::string> ToolCommand::Args(std::string_view target, int count) const {
  std::vector<std::string> args;
  for (const auto& [flag, value] : pairs) {
    args.push_back(flag);
    if (value == kCountValue) {
      args.push_back(std::to_string(count));
    } else if (!value.empty()) {
      // An empty value is skipped, since pushing it would hand the tool an empty argument after a
      // flag such as -n.
      args.push_back(value);
    }
  }
  args.emplace_back(target);
  return args;
}

ToolCommand MakeToolCommand(std::string name,
                            std::vector<std::pair<std::string, std::string>> pairs) {
  std::string shown = name;
  for (const auto& [flag, value] : pairs) {
    shown += ' ';
    shown += flag;
    if (value.empty()) continue;
    shown += ' ';
    shown += value == kCountValue ? kCountShown : std::string_view(value);
  }
  // The moves come last because the loop above still reads the pairs.
  return ToolCommand{std::move(name), std::move(pairs), std::move(shown)};
}

const ToolCommand& probePing() {
  // A local static is initialised once, even when several threads make the first call together.
  static const ToolCommand ping = MakeToolCommand("ping", {{"-c", "%d"}, {"-i", "0.4"}});
  return ping;
}

const ToolCommand& probeTraceroute() {
  static const ToolCommand traceroute =
      MakeToolCommand("traceroute", {{"-w", "1"}, {"-q", "3"}, {"-n", ""}, {"-m", "20"}});
  return traceroute;
}

std::string ShownWithCount(const ToolCommand& command, int count) {
  std::string text = command.shown;
  const auto at = text.find(kCountShown);
  // A command without a count, such as traceroute, is returned unchanged.
  if (at != std::string::npos) text.replace(at, kCountShown.size(), std::to_string(count));
  return text;
}

}  // namespace kavrilo::nethealth
