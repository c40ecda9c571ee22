#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "nethealth/network_health.h"

namespace kavrilo::nethealth {

// Reads the hops of a numeric `traceroute` run in output order. A line that
// begins with a hop number and holds at least one probe is a hop: each "*" is
// a probe without answer, each time a probe answered by the address before
// it, a "!" mark after a time flags that probe ("!H", "!N", "!X", "!F-1400",
// "!<10>"). The hop's Address and Latency are those of the first answered
// probe ("4  * 10.1.1.1  53.319 ms" is answered); a hop whose probes all went
// unanswered is silent; a hop with a flagged probe is not a success. Every
// other line (header, continuation lines) is ignored. Empty or blank output
// gives no hops and no error; other output without a single hop fails with
// "[Traceroute Parser Unix] nenhum salto válido foi encontrado (formato
// desconhecido?)".
base::Outcome<std::vector<TraceHop>> parseTracerouteOutput(std::string_view output);

}  // namespace kavrilo::nethealth
