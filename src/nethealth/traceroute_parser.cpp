#include "nethealth/traceroute_parser.h"

#include <re2/re2.h>

#include <optional>
#include <string>

#include "nethealth/number_text.h"

namespace kavrilo::nethealth {

namespace {

// traceroute's -q allows at most 10 probes per hop; more is not its output.
constexpr std::size_t kMaxProbes = 16;
constexpr std::string_view kBlanks = " \t\r\v\f";

const RE2& ttlToken() {
  static const RE2 re(R"(\d+)");
  return re;
}

const RE2& addressToken() {
  static const RE2 re(R"([\d\.]+|[0-9A-Fa-f\.]*:[0-9A-Fa-f:\.]*)");
  return re;
}

const RE2& timeToken() {
  static const RE2 re(R"(([0-9\.]+)(ms)?)");
  return re;
}

const RE2& flagToken() {
  static const RE2 re(R"(!(?:[A-Z]|F(?:-\d+)?|<\d+>|\d+)?)");
  return re;
}

std::vector<std::string_view> tokensOf(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while ((at = line.find_first_not_of(kBlanks, at)) != std::string_view::npos) {
    const std::size_t end = std::min(line.find_first_of(kBlanks, at), line.size());
    out.push_back(line.substr(at, end - at));
    at = end;
  }
  return out;
}

// "(192.0.2.1)", as traceroute prints an address after a name.
std::optional<std::string_view> parenthesisedAddress(std::string_view token) {
  if (token.size() < 3 || token.front() != '(' || token.back() != ')') return std::nullopt;
  const std::string_view inner = token.substr(1, token.size() - 2);
  if (!RE2::FullMatch(inner, addressToken())) return std::nullopt;
  return inner;
}

// A bare "!" only says that the answer came back with a TTL of 1 or less;
// every other mark says that the probe was refused.
bool refused(const TraceProbe& probe) { return !probe.Flag.empty() && probe.Flag != "!"; }

// The probes of one hop line, read token by token: "*" is a probe without
// answer, an address names the responder of the times after it, a time (in
// "ms") is one answered probe, a "!" mark flags the probe before it. Reading
// stops at the first token that is none of these.
std::vector<TraceProbe> probesOf(const std::vector<std::string_view>& tokens) {
  std::vector<TraceProbe> probes;
  std::string responder;
  for (std::size_t i = 1; i < tokens.size() && probes.size() < kMaxProbes; ++i) {
    const std::string_view token = tokens[i];
    const bool msNext = i + 1 < tokens.size() && tokens[i + 1] == "ms";
    std::string millis, unit;
    if (token == "*") {
      probes.emplace_back();
    } else if (RE2::FullMatch(token, flagToken())) {
      if (probes.empty() || probes.back().Address.empty() || !probes.back().Flag.empty()) break;
      probes.back().Flag = token;
    } else if (!responder.empty() && RE2::FullMatch(token, timeToken(), &millis, &unit) &&
               (!unit.empty() || msNext)) {
      if (unit.empty()) ++i;
      probes.push_back({.Address = responder, .Latency = millisecondsText(millis)});
    } else if (RE2::FullMatch(token, addressToken())) {
      responder = token;
    } else if (const auto address = parenthesisedAddress(token)) {
      responder = *address;
    } else if (!(i + 1 < tokens.size() && parenthesisedAddress(tokens[i + 1]))) {
      break;  // not a host name before its address either
    }
  }
  return probes;
}

std::optional<TraceHop> hopOf(std::string_view line) {
  const std::vector<std::string_view> tokens = tokensOf(line);
  if (tokens.size() < 2 || !RE2::FullMatch(tokens[0], ttlToken())) return std::nullopt;
  std::vector<TraceProbe> probes = probesOf(tokens);
  if (probes.empty()) return std::nullopt;

  TraceHop hop{.TTL = integerOrZero(tokens[0])};
  bool anyRefused = false;
  for (const TraceProbe& probe : probes) {
    if (hop.Address.empty() && !probe.Address.empty()) {
      hop.Address = probe.Address;
      hop.Latency = probe.Latency;
    }
    anyRefused = anyRefused || refused(probe);
  }
  hop.Success = !hop.Address.empty() && !anyRefused;
  hop.Probes = std::move(probes);
  return hop;
}

bool blank(std::string_view text) {
  return text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

}  // namespace

base::Outcome<std::vector<TraceHop>> parseTracerouteOutput(std::string_view output) {
  base::Outcome<std::vector<TraceHop>> out;
  std::size_t start = 0;
  while (start <= output.size()) {
    const std::size_t end = std::min(output.find('\n', start), output.size());
    const std::string_view line = output.substr(start, end - start);
    start = end + 1;
    if (std::optional<TraceHop> hop = hopOf(line)) out.value.push_back(std::move(*hop));
  }
  if (out.value.empty() && !blank(output)) {
    out.error = base::Error(
        "[Traceroute Parser Unix] nenhum salto válido foi encontrado (formato desconhecido?)");
  }
  return out;
}

}  // namespace kavrilo::nethealth
