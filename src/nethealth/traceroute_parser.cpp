/*
 * Splits the output at newlines and tries each line against two anchored patterns, answered first,
 * then silent. A match appends one hop; an error is set at the end only when there was text but no
 * line matched.
 */
#include "nethealth/traceroute_parser.h"

#include <re2/re2.h>

#include <string>

#include "nethealth/number_text.h"

namespace kavrilo::nethealth {

namespace {

const RE2& answeredHop() {
  static const RE2 re(R"(^\s*(\d+)\s+([\d\.]+)\s+([0-9\.]+)\s*ms)");
  return re;
}

const RE2& silentHop() {
  static const RE2 re(R"(^\s*(\d+)\s+\*\s+\*\s+\*)");
  return re;
}

bool blank(std::string_view text) {
  return text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

}  // namespace

base::Outcome<std::vector<TraceHop>> parseTracerouteOutput(std::string_view output) {
  base::Outcome<std::vector<TraceHop>> out;
  std::size_t start = 0;
  // With `<=` the text after the last newline is read too, and a find that fails gives end = size,
  // so start becomes size + 1 and the loop ends.
  while (start <= output.size()) {
    const std::size_t end = std::min(output.find('\n', start), output.size());
    const std::string_view line = output.substr(start, end - start);
    start = end + 1;

    std::string ttl, address, latency;
    if (RE2::PartialMatch(line, answeredHop(), &ttl, &address, &latency)) {
      out.value.push_back({.TTL = integerOrZero(ttl),
                           .Address = address,
                           .Latency = millisecondsText(latency),
                           .Success = true});
    } else if (RE2::PartialMatch(line, silentHop(), &ttl)) {
      // Address, latency and success keep their defaults.
      out.value.push_back({.TTL = integerOrZero(ttl)});
    }
  }
  if (out.value.empty() && !blank(output)) {
    out.error = base::Error(
        "[Traceroute Parser Unix] nenhum salto válido foi encontrado (formato desconhecido?)");
  }
  return out;
}

}  // namespace kavrilo::nethealth
