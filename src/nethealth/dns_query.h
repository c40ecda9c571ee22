#pragma once

#include <functional>
#include <string>

#include "nethealth/network_health.h"
#include "platform/dns/dns_lookup.h"

namespace kavrilo::nethealth {

// Looks a name up through one server; platform::LookupHost in the product.
using HostLookup =
    std::function<platform::LookupResult(const std::string& domain, const std::string& server)>;

// One timed lookup of `domain` through `server`. Never fails: a failed lookup
// leaves Addresses absent and the resolver's message in Error; LookupTime is
// set either way. Safe from many threads as long as `lookup` is.
DNSQueryResult RunDNSQueryTest(const HostLookup& lookup, const std::string& domain,
                               const std::string& server);

}  // namespace kavrilo::nethealth
