#include "nethealth/facilities.h"

#include "nethealth/dns_servers.h"
#include "nethealth/routing_table.h"
#include "platform/dns/dns_lookup.h"
#include "platform/netif/default_gateway.h"
#include "platform/netif/interfaces.h"
#include "platform/netif/routes.h"

namespace kavrilo::nethealth {

Facilities SystemFacilities() {
  std::shared_ptr<platform::CommandRunner> commands = platform::MakeCommandRunner();
  return Facilities{
      .commands = commands,
      .listInterfaces = platform::ListInterfaces,
      .defaultGateway = platform::DefaultGateway,
      .routingTableReadable = platform::RoutingTableReadable,
      .routingTable = [commands] { return systemRoutingTable(*commands); },
      .resolverFile = kResolverFile,
      .lookupHost = platform::LookupHost,
      .probePing = probePing,
      .probeTraceroute = probeTraceroute,
      .interception = SystemInterceptionFacilities(platform::LookupHost),
  };
}

}  // namespace kavrilo::nethealth
