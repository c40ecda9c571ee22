#pragma once

#include <string>
#include <vector>

#include "platform/hostmetrics/host_metrics.h"

namespace kavrilo::sysmetrics {

// The security products whose patterns occur in `processNames`, each named
// once in order of first detection and joined by ", "; "Não detectado" when
// none. Every pattern is tried on every name, so one name can report several
// products.
std::string detectSecurityProducts(const std::vector<std::string>& processNames);

// detectSecurityProducts over the names of the machine's processes (those
// whose name is unknown are skipped); "Erro ao listar processos" when the
// list cannot be taken.
std::string scanProcessesForAV(platform::HostMetrics& host);

}  // namespace kavrilo::sysmetrics
