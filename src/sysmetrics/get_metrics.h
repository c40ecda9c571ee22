#pragma once

#include "base/error.h"
#include "sysmetrics/facilities.h"
#include "sysmetrics/metrics.h"

namespace kavrilo::sysmetrics {

// A snapshot of the machine (step "sysmetrics"). Host facts, processor model
// and counts and memory are read first; then five collectors run at once on
// their own threads (processor use over 1 s, disk activity over about 5 s,
// heaviest processes, disk space, security products) and the call returns
// when all have ended, so it takes about as long as the disk sample.
//
// Fails only when host facts cannot be read ("falha ao coletar informações
// do host: ...", empty record) or memory cannot be read ("falha ao coletar
// informações de memória: ...", host and processor fields kept, no collector
// run). A collector's failure is logged and leaves its fields empty.
base::Outcome<Metrics> GetMetrics(const Facilities& facilities = DefaultFacilities());

}  // namespace kavrilo::sysmetrics
