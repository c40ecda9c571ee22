#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "nethealth/network_health.h"

namespace kavrilo::nethealth {

// Reads the summary of a `ping` run, in English or Brazilian Portuguese (also
// Linux's partly translated output, "5 pacotes transmitidos, 5 recebidos, 0%
// packet loss") and in both the BSD ("round-trip ... stddev") and Linux ("rtt
// ... mdev") wording, with the summary's "+N errors" and "+N duplicates" and
// the ICMP error lines. Target is always `target`. Without a packet summary it
// fails with
// "[Ping Parser Unix] não foi possível parsear as estatísticas de pacotes (PT ou EN)"
// and the record holds only Target. Latencies stay 0 at 100%
// loss; without a round-trip line they come from the reply lines, and stay 0
// when there are none either (no error then).
base::Outcome<PingResult> parsePingOutput(std::string_view output, const std::string& target);

}  // namespace kavrilo::nethealth
