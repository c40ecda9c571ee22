#include "nethealth/ping_parser.h"

#include <re2/re2.h>

#include "nethealth/number_text.h"
#include "nethealth/ping_lines.h"

namespace kavrilo::nethealth {

namespace {

// Linux inserts "+N errors," (ICMP errors from an unreachable host),
// "+N duplicates," or "+N corrupted," between the received count and the loss;
// without them an unreachable gateway would read as no summary at all. Under
// a Portuguese locale the loss may carry a decimal comma in either wording.
const RE2& packetsEnglish() {
  static const RE2 re(
      R"((\d+)\s+packets transmitted,\s+(\d+)\s+(?:packets\s+)?received,\s+((?:\+\d+\s+[^\s,]+,\s+)*)([0-9\.,]+)\%\s+packet loss)");
  return re;
}

// Besides the wording "de perda de pacotes", Linux's catalogue says "perda de
// pacote", and a partly translated one leaves "packet loss" in English.
const RE2& packetsPortuguese() {
  static const RE2 re(
      R"((\d+)\s+pacotes transmitidos,\s+(\d+)\s+(?:pacotes\s+)?recebidos,\s+((?:\+\d+\s+[^\s,]+,\s+)*)([0-9\.,]+)\%\s+(?:de perda de pacotes|perda de pacote|packet loss))");
  return re;
}

const RE2& roundTripEnglish() {
  static const RE2 re(
      R"((?:round-trip\s+)?(min/avg/max/(?:mdev|stddev))\s+=\s+([0-9\.]+)/([0-9\.]+)/([0-9\.]+)/([0-9\.]+))");
  return re;
}

const RE2& roundTripPortuguese() {
  static const RE2 re(
      R"((?:(?:ida-e-volta|viagem ida/volta)\s+)?(min/média/max/(?:mdev|stddev))\s+=\s+([0-9\.]+)/([0-9\.]+)/([0-9\.]+)/([0-9\.]+))");
  return re;
}

// Catalogues that translate the labels of Linux's round-trip line too.
const RE2& roundTripTranslated() {
  static const RE2 re(
      R"((?:mín|min)/(?:méd|média)/(?:máx|max)/(?:mdev|desvio)\s+=\s+([0-9\.]+)/([0-9\.]+)/([0-9\.]+)/([0-9\.]+))");
  return re;
}

const RE2& summaryExtra() {
  static const RE2 re(R"(\+(\d+)\s+([^\s,]+),)");
  return re;
}

void readExtras(std::string_view extras, PingResult& r) {
  re2::StringPiece rest(extras.data(), extras.size());
  std::string count, word;
  while (RE2::FindAndConsume(&rest, summaryExtra(), &count, &word)) {
    if (word == "errors" || word == "erros") r.Errors = integerOrZero(count);
    if (word == "duplicates" || word == "duplicados") r.Duplicates = integerOrZero(count);
  }
}

std::optional<RoundTrips> roundTripSummary(std::string_view output) {
  std::string label, min, avg, max, deviation;
  if (!RE2::PartialMatch(output, roundTripEnglish(), &label, &min, &avg, &max, &deviation) &&
      !RE2::PartialMatch(output, roundTripPortuguese(), &label, &min, &avg, &max, &deviation) &&
      !RE2::PartialMatch(output, roundTripTranslated(), &min, &avg, &max, &deviation)) {
    return std::nullopt;
  }
  return RoundTrips{millisecondsText(min), millisecondsText(avg), millisecondsText(max),
                    millisecondsText(deviation)};
}

}  // namespace

base::Outcome<PingResult> parsePingOutput(std::string_view output, const std::string& target) {
  base::Outcome<PingResult> out;
  PingResult& r = out.value;
  r.Target = target;

  std::string sent, received, extras, loss;
  if (!RE2::PartialMatch(output, packetsEnglish(), &sent, &received, &extras, &loss) &&
      !RE2::PartialMatch(output, packetsPortuguese(), &sent, &received, &extras, &loss)) {
    out.error = base::Error(
        "[Ping Parser Unix] não foi possível parsear as estatísticas de pacotes (PT ou EN)");
    return out;
  }
  r.PacketsSent = integerOrZero(sent);
  r.PacketsRecv = integerOrZero(received);
  readExtras(extras, r);
  r.ICMPErrors = icmpErrorsOf(output);
  // Portuguese output writes the loss with a decimal comma.
  if (const auto comma = loss.find(','); comma != std::string::npos) loss[comma] = '.';
  r.PacketLossPercent = realOrZero(loss);
  if (r.PacketLossPercent >= 100) return out;

  // Without a round-trip line that any wording matches, the replies
  // themselves still tell the times.
  std::optional<RoundTrips> trips = roundTripSummary(output);
  if (!trips) trips = roundTripsFromReplies(output);
  if (trips) {
    r.MinLatency = trips->min;
    r.AvgLatency = trips->avg;
    r.MaxLatency = trips->max;
    r.Jitter = trips->deviation;
  }
  return out;
}

}  // namespace kavrilo::nethealth
