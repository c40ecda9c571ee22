// kavrilo-netpeers: the peers of the simulated network's faulty worlds that
// are not the maker's servers (scripts/simnet starts them in its namespaces).
//
//   kavrilo-netpeers resolver --listen ADDR --fault FAULT --records FILE
//   kavrilo-netpeers portal   --listen ADDR --port N --portal-url URL
//   kavrilo-netpeers proxy    --listen ADDR --port N
//
// Each prints "ready" once it listens and serves until it is ended.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "netpeers/captive_portal.h"
#include "netpeers/faulty_resolver.h"
#include "netpeers/http_proxy.h"

namespace {

constexpr int kUsageError = 2;

int fail(const std::string& message) {
  std::fprintf(stderr, "kavrilo-netpeers: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The faulty peers of the simulated network"};
  app.require_subcommand(1);
  std::string address, faultName, records, portalURL;
  int port = 0;

  auto* resolver = app.add_subcommand("resolver", "a DNS resolver with a fault, on UDP port 53");
  resolver->add_option("--listen", address, "address to answer on")->required();
  resolver->add_option("--fault", faultName, "drop-first, servfail, refused, silent or no-aaaa")
      ->required();
  resolver->add_option("--records", records, "name,address lines")->required();

  auto* portal = app.add_subcommand("portal", "a captive portal's web server");
  portal->add_option("--listen", address, "address to listen on")->required();
  portal->add_option("--port", port, "port")->required()->check(CLI::Range(1, 65535));
  portal->add_option("--portal-url", portalURL, "where every answer redirects")->required();

  auto* proxy = app.add_subcommand("proxy", "a forward HTTP proxy");
  proxy->add_option("--listen", address, "address to listen on")->required();
  proxy->add_option("--port", port, "port")->required()->check(CLI::Range(1, 65535));

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kUsageError;
  }

  if (resolver->parsed()) {
    const auto fault = kavrilo::netpeers::ResolverFaultNamed(faultName);
    if (!fault) return fail("unknown fault " + faultName);
    std::map<std::string, std::vector<uint32_t>> hosts;
    std::string error;
    if (!kavrilo::netpeers::ReadHostRecords(records, hosts, error)) return fail(error);
    kavrilo::netpeers::FaultyResolver served(*fault, std::move(hosts));
    return fail(kavrilo::netpeers::ServeResolver(address, served));
  }
  if (portal->parsed()) return fail(kavrilo::netpeers::ServePortal(address, port, portalURL));
  return fail(kavrilo::netpeers::ServeProxy(address, port));
}
