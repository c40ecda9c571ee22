#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "deephealth/config.h"

namespace kavrilo::config {

// Targets of the network health step.
struct NetworkHealthConfig {
  std::vector<std::string> PingTargets;  // those beginning with "10." are state network targets
  std::vector<std::string> TracerouteTargets;
  std::vector<std::string> PublicDNSServers;
  std::vector<std::string> InternalDNSServers;
  std::vector<std::string> PublicDomains;
  std::vector<std::string> InternalDomains;
  int PingCount = 0;         // <= 0 means 100
  int PreTestPingCount = 0;  // <= 0 means 5
  // The maker's plain-HTTP page with a known body, asked to find captive
  // portals and proxies; empty skips that check.
  std::string ConnectivityCheckURL;
};

// One endpoint of the quick health check.
struct EndpointConfig {
  std::string URL;
  bool SanityCheck = false;  // a URL that is expected to fail
};

// The deep inspection's endpoints and pacing.
struct DeepHealthConfig {
  std::vector<deephealth::Config> Endpoints;
  int HitCount = 0;
  int NumWorkers = 0;
  int InterHitDelayMs = 0;
};

// A warning limit and a bad limit for one figure.
struct Limits {
  double Warn = 0;
  double Bad = 0;
};

// The limits for grading one velocimetro run. Latency, jitter, loss and the
// pre-test phases are worse at or above a limit; download and upload are
// worse below it. Latencies and phases in ms, rates in Mbit/s, loss in %.
struct VelocimetroThresholds {
  Limits Latency, Jitter, Download, Upload, PacketLoss, TTFB, DNSLookup, TCPConnection,
      TLSHandshake;
};

inline constexpr VelocimetroThresholds kInternetThresholds{
    .Latency = {150, 250},
    .Jitter = {20, 50},
    .Download = {20, 10},
    .Upload = {10, 5},
    .PacketLoss = {1, 2},
    .TTFB = {800, 1500},
    .DNSLookup = {300, 500},
    .TCPConnection = {300, 600},
    .TLSHandshake = {500, 1000},
};

inline constexpr VelocimetroThresholds kEstadualVPNThresholds{
    .Latency = {250, 400},
    .Jitter = {40, 80},
    .Download = {10, 5},
    .Upload = {5, 2},
    .PacketLoss = {1, 2},
    .TTFB = {1200, 2000},
    .DNSLookup = {500, 800},
    .TCPConnection = {500, 800},
    .TLSHandshake = {800, 1500},
};

inline constexpr VelocimetroThresholds kEstadualThresholds{
    .Latency = {20, 50},
    .Jitter = {10, 20},
    .Download = {40, 20},
    .Upload = {20, 10},
    .PacketLoss = {0.1, 1},
    .TTFB = {600, 1000},
    .DNSLookup = {100, 300},
    .TCPConnection = {50, 100},
    .TLSHandshake = {200, 500},
};

// Address blocks for VPN detection: the maker's public block, and its VPN pool.
extern const std::array<std::string_view, 1> PublicIPBlocks;
extern const std::array<std::string_view, 8> VPNPoolBlocks;

// The built-in target tables. The connectivity check asks the server API's
// host over plain HTTP (its own port when the API itself is plain HTTP).
NetworkHealthConfig NetworkHealthTargets(std::string_view serverAPI);
std::vector<EndpointConfig> AppHealthEndpoints();

// The sanity-check rule, the one the grading and the text report share: a
// quick-check result is the sanity check when its URL equals, byte for byte,
// the URL of the built-in entry marked SanityCheck. Whatever flag a result
// carries is not consulted, so a document read back is judged as it was when
// written.
const std::string& SanityCheckURL();
bool IsSanityCheckURL(std::string_view url);

// The deep inspection settings; the first endpoint is the server API base URL
// followed by "/healthz", joined as it is (no slash added or removed).
DeepHealthConfig DeepHealthSettings(std::string_view serverAPI);

}  // namespace kavrilo::config
