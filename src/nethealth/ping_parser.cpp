#include "nethealth/ping_parser.h"

#include <re2/re2.h>

#include "nethealth/number_text.h"

namespace kavrilo::nethealth {

namespace {

// Linux inserts "+N errors," (ICMP errors from an unreachable host),
// "+N duplicates," or "+N corrupted," between the received count and the loss;
// without them an unreachable gateway would read as no summary at all.
const RE2& packetsEnglish() {
  static const RE2 re(
      R"((\d+)\s+packets transmitted,\s+(\d+)\s+(?:packets\s+)?received,\s+(?:\+\d+\s+[^\s,]+,\s+)*([0-9\.]+)\%\s+packet loss)");
  return re;
}

const RE2& roundTripEnglish() {
  static const RE2 re(
      R"((?:round-trip\s+)?(min/avg/max/(?:mdev|stddev))\s+=\s+([0-9\.]+)/([0-9\.]+)/([0-9\.]+)/([0-9\.]+))");
  return re;
}

const RE2& packetsPortuguese() {
  static const RE2 re(
      R"((\d+)\s+pacotes transmitidos,\s+(\d+)\s+(?:pacotes\s+)?recebidos,\s+(?:\+\d+\s+[^\s,]+,\s+)*([0-9\.,]+)\%\s+de perda de pacotes)");
  return re;
}

const RE2& roundTripPortuguese() {
  static const RE2 re(
      R"((?:(?:ida-e-volta|viagem ida/volta)\s+)?(min/média/max/(?:mdev|stddev))\s+=\s+([0-9\.]+)/([0-9\.]+)/([0-9\.]+)/([0-9\.]+))");
  return re;
}

}  // namespace

base::Outcome<PingResult> parsePingOutput(std::string_view output, const std::string& target) {
  base::Outcome<PingResult> out;
  PingResult& r = out.value;
  r.Target = target;

  std::string sent, received, loss;
  if (!RE2::PartialMatch(output, packetsEnglish(), &sent, &received, &loss) &&
      !RE2::PartialMatch(output, packetsPortuguese(), &sent, &received, &loss)) {
    out.error = base::Error(
        "[Ping Parser Unix] não foi possível parsear as estatísticas de pacotes (PT ou EN)");
    return out;
  }
  r.PacketsSent = integerOrZero(sent);
  r.PacketsRecv = integerOrZero(received);
  // Portuguese output writes the loss with a decimal comma.
  if (const auto comma = loss.find(','); comma != std::string::npos) loss[comma] = '.';
  r.PacketLossPercent = realOrZero(loss);
  if (r.PacketLossPercent >= 100) return out;

  std::string label, min, avg, max, deviation;
  if (RE2::PartialMatch(output, roundTripEnglish(), &label, &min, &avg, &max, &deviation) ||
      RE2::PartialMatch(output, roundTripPortuguese(), &label, &min, &avg, &max, &deviation)) {
    r.MinLatency = millisecondsText(min);
    r.AvgLatency = millisecondsText(avg);
    r.MaxLatency = millisecondsText(max);
    r.Jitter = millisecondsText(deviation);
  }
  return out;
}

}  // namespace kavrilo::nethealth
