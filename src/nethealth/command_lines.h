#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavrilo::nethealth {

// One external tool's fixed command line.
struct ToolCommand {
  std::string name;  // looked up on the command search path
  // Flag and value pairs in order. A value "%d" stands for the count; an
  // empty value contributes the flag alone.
  std::vector<std::pair<std::string, std::string>> pairs;
  // The name and the pairs joined by single blanks, the count shown as
  // "<count>"; this is what the report shows.
  std::string shown;

  // The arguments for one run: the pairs with the count filled in, then the
  // target.
  std::vector<std::string> Args(std::string_view target, int count = 0) const;
};

// A ToolCommand with its shown form made from `name` and `pairs`.
ToolCommand MakeToolCommand(std::string name,
                            std::vector<std::pair<std::string, std::string>> pairs);

// The ping and traceroute command lines, settled on the first call and the
// same object for the life of the process. Safe to call from any thread.
//   ping -c <count> -i 0.4 <target>
//   traceroute -w 1 -q 3 -n -m 20 <target>
const ToolCommand& probePing();
const ToolCommand& probeTraceroute();

// The shown form with "<count>" replaced by `count` in decimal.
std::string ShownWithCount(const ToolCommand& command, int count);

}  // namespace kavrilo::nethealth
