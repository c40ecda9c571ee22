#pragma once

#include <functional>
#include <vector>

#include "base/error.h"
#include "nethealth/network_health.h"
#include "platform/netif/interfaces.h"

namespace kavrilo::nethealth {

// Where the interface list comes from; platform::ListInterfaces in the product.
using InterfaceLister = std::function<base::Outcome<std::vector<platform::Interface>>()>;

// The interfaces that are up and are not loopback, in the system's order, with
// the hardware address as "aa:bb:cc:00:11:22" and every address in prefix
// notation. Fails with "falha ao listar interfaces: <cause>" and no list.
base::Outcome<std::vector<InterfaceInfo>> getInterfaces(const InterfaceLister& list);

}  // namespace kavrilo::nethealth
