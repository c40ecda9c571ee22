#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "nethealth/network_health.h"

namespace kavrilo::nethealth {

// Reads the summary of a `ping` run, in English or Brazilian Portuguese and in
// both the BSD ("round-trip ... stddev") and Linux ("rtt ... mdev") wording.
// Target is always `target`. Without a packet summary it fails with
// "[Ping Parser Unix] não foi possível parsear as estatísticas de pacotes (PT ou EN)"
// and the record holds only Target. Latencies stay 0 at 100% loss or when no
// round-trip line is found (no error then).
base::Outcome<PingResult> parsePingOutput(std::string_view output, const std::string& target);

}  // namespace kavrilo::nethealth
