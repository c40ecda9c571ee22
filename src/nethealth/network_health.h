#pragma once

#include <cstdint>
#include <string>

#include "base/time.h"
#include "json/fields.h"

namespace kavrilo::nethealth {

// One active network interface. IPAddresses are in prefix notation and stay
// absent when they could not be read.
struct InterfaceInfo {
  std::string Name;
  std::string MAC;
  json::List<std::string> IPAddresses;
  bool IsUp = false;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("Name", r.Name);
    f("MAC", r.MAC);
    f("IPAddresses", r.IPAddresses);
    f("IsUp", r.IsUp);
  }
};

// The DNS servers the system resolver is configured with, in file order.
struct DNSInfo {
  json::List<std::string> Servers;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("Servers", r.Servers);
  }
};

// The ICMP errors that one sender returned for a ping run, as ping printed
// them ("From 192.0.2.9 icmp_seq=1 Destination Host Unreachable").
struct ICMPError {
  std::string From;     // the sender's address
  std::string Message;  // ping's text for the error, in the language it printed
  int64_t Count = 0;    // lines with this sender and text

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("From", r.From);
    f("Message", r.Message);
    f("Count", r.Count);
  }
};

// One ping run against one target, as summarised by the ping command.
// Errors and Duplicates are the summary's "+N errors" and "+N duplicates";
// ICMPErrors tells who sent the errors, so a router that rejects the echo
// requests is told apart from a path where nothing answers.
struct PingResult {
  std::string Target;
  int64_t PacketsSent = 0;
  int64_t PacketsRecv = 0;
  double PacketLossPercent = 0;
  base::Duration AvgLatency{};
  base::Duration MinLatency{};
  base::Duration MaxLatency{};
  base::Duration Jitter{};
  int64_t Errors = 0;
  int64_t Duplicates = 0;
  json::List<ICMPError> ICMPErrors;  // in the order first seen; absent when none

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("Target", r.Target);
    f("PacketsSent", r.PacketsSent);
    f("PacketsRecv", r.PacketsRecv);
    f("PacketLossPercent", r.PacketLossPercent);
    f("AvgLatency", r.AvgLatency);
    f("MinLatency", r.MinLatency);
    f("MaxLatency", r.MaxLatency);
    f("Jitter", r.Jitter);
    f("Errors", r.Errors);
    f("Duplicates", r.Duplicates);
    f("ICMPErrors", r.ICMPErrors);
  }
};

// One timed lookup of Domain through Server. Error is written even when empty.
struct DNSQueryResult {
  std::string Domain;
  std::string Server;
  base::Duration LookupTime{};
  json::List<std::string> Addresses;
  std::string Error;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("Domain", r.Domain);
    f("Server", r.Server);
    f("LookupTime", r.LookupTime);
    f("Addresses", r.Addresses);
    f("Error", r.Error);
  }
};

// One probe of a traceroute hop, as traceroute printed it.
struct TraceProbe {
  std::string Address;       // the responder; empty when the probe got no answer ("*")
  base::Duration Latency{};  // 0 when the probe got no answer
  // traceroute's mark after the time: "!H", "!N", "!P" (host, network,
  // protocol unreachable), "!X" (prohibited), "!S", "!F-1400" (fragmentation
  // needed, with the next hop's MTU), "!<10>" (another code) and the like.
  std::string Flag;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("Address", r.Address);
    f("Latency", r.Latency);
    f("Flag", r.Flag);
  }
};

// One hop of a traceroute. Address and Latency are those of the first probe
// that was answered; a silent hop has an empty Address and no latency.
// Success means that some probe was answered and none was flagged
// unreachable; Probes holds every probe in output order.
struct TraceHop {
  int64_t TTL = 0;
  std::string Address;
  base::Duration Latency{};
  bool Success = false;
  json::List<TraceProbe> Probes;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("TTL", r.TTL);
    f("Address", r.Address);
    f("Latency", r.Latency);
    f("Success", r.Success);
    f("Probes", r.Probes);
  }
};

// One IPv4 routing table row. "metric" is left out when it is 0.
struct RouteEntry {
  std::string Destination;
  std::string Gateway;
  std::string Interface;
  int64_t Metric = 0;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("destination", r.Destination);
    f("gateway", r.Gateway);
    f("interface", r.Interface);
    f("metric", r.Metric, json::kOmitEmpty);
  }
};

// What stands between the machine and the Internet. A plain-HTTP request for
// the maker's page with a known body: any other answer is a captive portal or
// a proxy. The proxy settings in force (names of the variables, addresses
// without credentials). A lookup, through the system's resolver, of a name
// that cannot exist: an address for it means the resolver rewrites answers.
// Verdict is "normal", "portal_cativo", "proxy_autenticacao",
// "resposta_inesperada" or "sem_resposta" (Error says why); DNSVerdict is
// "nxdomain", "reescrita" or "falhou" (DNSError says why). All empty when the
// check did not run.
struct InterceptionCheck {
  std::string URL;
  int64_t StatusCode = 0;
  std::string Location;
  bool BodyMatches = false;
  std::string Via;
  std::string Verdict;
  std::string Error;
  json::Map<std::string> ProxySettings;
  std::string ProbeName;
  std::string ProbeServer;
  json::List<std::string> ProbeAddresses;
  std::string DNSVerdict;
  std::string DNSError;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("URL", r.URL);
    f("StatusCode", r.StatusCode);
    f("Location", r.Location);
    f("BodyMatches", r.BodyMatches);
    f("Via", r.Via);
    f("Verdict", r.Verdict);
    f("Error", r.Error);
    f("ProxySettings", r.ProxySettings);
    f("ProbeName", r.ProbeName);
    f("ProbeServer", r.ProbeServer);
    f("ProbeAddresses", r.ProbeAddresses);
    f("DNSVerdict", r.DNSVerdict);
    f("DNSError", r.DNSError);
  }
};

// The result of step "nethealth".
struct NetworkHealth {
  // Qualified: the member shares its type's name.
  json::List<nethealth::InterfaceInfo> InterfaceInfo;
  DNSInfo SystemDNS;
  PingResult GatewayPing;
  json::List<PingResult> TargetPings;
  json::List<DNSQueryResult> DNSQueries;
  json::Map<json::List<TraceHop>> Traceroutes;
  std::string TracerouteMode;
  std::string TracerouteCmd;
  std::string PingCmd;
  json::List<RouteEntry> RoutingTable;
  bool EstadualDivergency = false;
  InterceptionCheck Interception;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("InterfaceInfo", r.InterfaceInfo);
    f("SystemDNS", r.SystemDNS);
    f("GatewayPing", r.GatewayPing);
    f("TargetPings", r.TargetPings);
    f("DNSQueries", r.DNSQueries);
    f("Traceroutes", r.Traceroutes);
    f("TracerouteMode", r.TracerouteMode);
    f("TracerouteCmd", r.TracerouteCmd);
    f("PingCmd", r.PingCmd);
    f("RoutingTable", r.RoutingTable);
    f("EstadualDivergency", r.EstadualDivergency);
    f("Interception", r.Interception);
  }
};

}  // namespace kavrilo::nethealth
