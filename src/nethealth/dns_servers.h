#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace kavrilo::nethealth {

// The system resolver's configuration file.
inline constexpr const char* kResolverFile = "/etc/resolv.conf";

// The servers of the "nameserver" lines of the resolver file at `path`, in
// file order. Lines are trimmed; empty lines and "#" comments are skipped; a
// "nameserver" line needs a second field. Errors (with /etc/resolv.conf
// standing for `path`):
//   falha ao abrir /etc/resolv.conf: open /etc/resolv.conf: <reason>
//   erro ao ler /etc/resolv.conf: <reason>      (a line over 64 KiB or a file
//                                                over 1 MiB among them)
//   nenhum nameserver encontrado em /etc/resolv.conf
base::Outcome<std::vector<std::string>> getDNSServers(const std::string& path = kResolverFile);

}  // namespace kavrilo::nethealth
