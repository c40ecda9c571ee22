#pragma once

#include <string_view>

// Deployment data of the maker's network: host names, paths and address
// blocks. They live under reserved names (.example, .invalid, 198.18.0.0/15)
// so that a default build never addresses a real host of the deployment; a
// deployment build replaces this file.
namespace kavrilo::config {

inline constexpr std::string_view kDefaultServerAPI = "https://kavrilo.sistemas.orvante.example";
inline constexpr std::string_view kDefaultEstadualURL = "https://kavrilo.intra.orvante.example";
inline constexpr std::string_view kDefaultStatusPageAPIURL =
    "https://status.sistemas.orvante.example/api/status";

// Names under this domain are only reachable inside the state network.
inline constexpr std::string_view InternalSystemsDomain = "intra.orvante.example";

// A plain-HTTP page of the maker's server with a fixed body: an answer other
// than this body betrays a captive portal or a proxy on the way.
inline constexpr std::string_view kConnectivityCheckPath = "/conectividade";
inline constexpr std::string_view kConnectivityCheckBody = "kavrilo: conectividade ok\n";
// The maker's public domain: a random name under it cannot exist, so a
// resolver that gives it an address is rewriting answers.
inline constexpr std::string_view kMakerPublicDomain = "sistemas.orvante.example";

// The maker's public address block and the host in it that step 2 pings and traces.
inline constexpr std::string_view kMakerPublicBlock = "198.18.0.0/18";
inline constexpr std::string_view kMakerPublicHost = "198.18.10.10";

}  // namespace kavrilo::config
