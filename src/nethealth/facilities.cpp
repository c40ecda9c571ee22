#include "nethealth/facilities.h"

#include "nethealth/dns_servers.h"
#include "platform/dns/dns_lookup.h"
#include "platform/netif/default_gateway.h"
#include "platform/netif/interfaces.h"

namespace kavrilo::nethealth {

Facilities SystemFacilities() {
  return Facilities{
      .commands = platform::MakeCommandRunner(),
      .listInterfaces = platform::ListInterfaces,
      .defaultGateway = platform::DefaultGateway,
      .resolverFile = kResolverFile,
      .lookupHost = platform::LookupHost,
      .probePing = probePing,
      .probeTraceroute = probeTraceroute,
  };
}

}  // namespace kavrilo::nethealth
