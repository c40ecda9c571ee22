/*
 * Makes one lookup and turns its answer into a record that holds either the error's message or the
 * addresses, with the elapsed time in both cases.
 */
#include "nethealth/dns_query.h"

namespace kavrilo::nethealth {

DNSQueryResult RunDNSQueryTest(const HostLookup& lookup, const std::string& domain,
                               const std::string& server) {
  DNSQueryResult r{.Domain = domain, .Server = server};
  platform::LookupResult answer = lookup(domain, server);
  r.LookupTime = answer.elapsed;
  if (answer.error) {
    r.Error = answer.error.message();
  } else {
    r.Addresses = std::move(answer.addresses);
  }
  return r;
}

}  // namespace kavrilo::nethealth
