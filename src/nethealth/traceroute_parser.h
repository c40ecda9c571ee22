#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "nethealth/network_health.h"

namespace kavrilo::nethealth {

// Reads the hops of a numeric `traceroute` run in output order: a line with a
// hop number, an address and a time is an answered hop (first time only); a
// hop number and three asterisks is a silent hop; every other line (header,
// second responders, hops whose first probe timed out) is ignored. Empty or
// blank output gives no hops and no error; other output without a single hop
// fails with "[Traceroute Parser Unix] nenhum salto válido foi encontrado
// (formato desconhecido?)".
base::Outcome<std::vector<TraceHop>> parseTracerouteOutput(std::string_view output);

}  // namespace kavrilo::nethealth
