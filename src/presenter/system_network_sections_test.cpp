/*
 * Checks the text of the machine and network sections, mostly with tables of cases whose name or
 * input is traced on failure. The larger tests call formatSystemMetrics or formatNetworkHealth
 * with a few fields set and look for a stretch of the output; the last ones call the ping, DNS,
 * traceroute and routing formatters directly. A section with neither a timing nor data is empty,
 * so each test that wants text supplies one of the two. Many expected texts run on into the next
 * heading or the closing rule, which makes an unexpected extra line fail as well.
 */
#include "presenter/system_network_sections.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kavrilo::presenter {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// StepTimings may also be absent, written std::nullopt in the tables; this helper gives the other
// form, so a case can tell a missing map from one holding a 0.
StepTimings timingsOf(std::map<std::string, int64_t> values) { return values; }

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(SystemMetricsTest, PresentWithTimingOrLogicalCores) {
  struct Case {
    const char* name;
    StepTimings timings;
    int64_t logicalCores;
    bool present;
  };
  // An entry of 0 counts as no timing, while either a positive timing or a core count is enough to
  // show the section.
  const Case cases[] = {
      {"neither", std::nullopt, 0, false},
      {"zero timing", timingsOf({{"sysmetrics", 0}}), 0, false},
      {"timing", timingsOf({{"sysmetrics", 10}}), 0, true},
      {"cores", std::nullopt, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sysmetrics::Metrics m;
    m.CPULogicalCores = c.logicalCores;
    // Compares presence alone; the wording of the section is checked in the tests below.
    EXPECT_EQ(!formatSystemMetrics(c.timings, m, {}).empty(), c.present);
  }
}

TEST(SystemMetricsTest, EnvironmentLineAndDiskActivityFallback) {
  sysmetrics::Metrics m;
  // There is no timing here, so without a logical core the section would be empty and there would
  // be no text to check.
  m.CPULogicalCores = 1;
  // The system is named while IsVirtual is still false, which shows that the flag decides and the
  // name alone does not make the machine virtual.
  m.VirtualizationSystem = "kvm";
  std::string text = formatSystemMetrics(std::nullopt, m, {});
  EXPECT_TRUE(contains(text, "  ├─ Ambiente           : Físico\n")) << text;
  // With no disk listed, the fallback line must be the last one before the closing rule of 50
  // dashes.
  EXPECT_TRUE(text.ends_with("  └─ Nenhuma atividade de disco detetada no intervalo.\n" +
                             std::string(50, '-') + "\n"))
      << text;
  m.IsVirtual = true;
  text = formatSystemMetrics(std::nullopt, m, {});
  EXPECT_TRUE(contains(text, "  ├─ Ambiente           : Virtualizado (kvm)\n")) << text;
}

TEST(SystemMetricsTest, ProcessAndDiskGlyphs) {
  sysmetrics::Metrics m;
  m.CPULogicalCores = 1;
  // Two processes are the fewest that show both glyphs: the first gets the branch and the last the
  // closing corner.
  m.TopCPUProcs = {{1, "a", 1, 0}, {2, "b", 2, 0}};
  // The four figures differ, so a swap of read with write, or of rate with latency, would change
  // the expected line.
  m.DisksIO = {{"sda", "/", 1, 2, 3, 4}};
  const std::string text = formatSystemMetrics(std::nullopt, m, {});
  EXPECT_TRUE(contains(text,
                       "  ├─ a                             :   1.00 %\n"
                       "  └─ b                             :   2.00 %\n"))
      << text;
  EXPECT_TRUE(contains(text,
                       "  └─ sda (/)                  \n"
                       "     └─ R/W:    1.00/   2.00 MB/s | Latência (R/W): 3.00/4.00 ms\n"))
      << text;
}

TEST(NetworkHealthTest, PresentWithTimingOrInterfaces) {
  struct Case {
    const char* name;
    StepTimings timings;
    json::List<nethealth::InterfaceInfo> interfaces;
    bool present;
  };
  // An empty list counts like an absent one and a timing of 0 like none. The last row shows that
  // an interface is enough even without addresses, and even when it is the loopback one.
  const Case cases[] = {
      {"neither", std::nullopt, std::nullopt, false},
      {"empty list, zero timing", timingsOf({{"nethealth", 0}}),
       std::vector<nethealth::InterfaceInfo>{}, false},
      {"timing", timingsOf({{"nethealth", 1}}), std::nullopt, true},
      {"interface", std::nullopt, std::vector<nethealth::InterfaceInfo>{{.Name = "lo"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nethealth::NetworkHealth h;
    h.InterfaceInfo = c.interfaces;
    EXPECT_EQ(!formatNetworkHealth(c.timings, h, {}).empty(), c.present);
  }
}

TEST(NetworkHealthTest, PrintsOnlyIPv4AddressesThatAreNotLoopback) {
  struct Case {
    std::string address;
    std::string shown;  // empty: no line
  };
  const Case cases[] = {
      {"192.168.0.10/24", "192.168.0.10"},
      {"10.0.0.5/0", "10.0.0.5"},
      {"::ffff:10.1.2.3/120", "10.1.2.3"},
      {"127.0.0.1/8", ""},
      {"127.9.9.9/32", ""},
      {"::ffff:127.0.0.1/128", ""},
      {"fe80::1/64", ""},
      {"::1/128", ""},
      {"10.0.0.5", ""},
      {"10.0.0.5/", ""},
      {"10.0.0.5/33", ""},
      {"10.0.0.5/2x", ""},
      {"010.0.0.5/8", ""},
      {"fe80::1%en0/64", ""},
      {"nonsense/24", ""},
      // An address cut short by a NUL is not the address before it.
      {std::string("10.0.0.5\0junk/24", 16), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    nethealth::NetworkHealth h;
    // The interface itself makes the section appear, so no timing is needed.
    h.InterfaceInfo = {{.Name = "en0", .MAC = "m", .IPAddresses = std::vector{c.address}}};
    const std::string text = formatNetworkHealth(std::nullopt, h, {});
    const std::string iface = "  ├─ Interface: en0 (m)\n";
    const std::string line = c.shown.empty() ? "" : "  │    └─ IPv4: " + c.shown + "\n";
    // The interface line, the optional address line and the next heading must follow each other
    // directly. For a rejected address the middle part is empty, so any line printed for it breaks
    // the match.
    EXPECT_TRUE(contains(text, iface + line + "\n  --- Servidores DNS")) << text;
  }
}

TEST(NetworkHealthTest, VPNVerdicts) {
  using Factors = std::vector<std::string>;
  // The rule that closes the VPN tree; it is expected for a likelihood above 0, with or without
  // factors.
  const std::string bars = "  └──────────────────────────────────────────\n";
  struct Case {
    const char* name;
    report::VPNAnalysisResult vpn;
    std::string lines;
  };
  // The first two rows set IsDetected against the likelihood to show that 0 and 100 win over the
  // flag; the first also carries a factor that must not be printed. The last has a list of factors
  // that is present but empty, so the "Evidências" line must be missing.
  const Case cases[] = {
      {"none",
       {.IsDetected = true, .Likelihood = 0, .Factors = Factors{"f"}},
       "  └─ Uso de VPN: Não Detectado (0%)\n"},
      {"certain though not detected",
       {.IsDetected = false, .Likelihood = 100},
       "  ├─ Uso de VPN: Detectado (100%)\n" + bars},
      {"likely, two factors",
       {.IsDetected = true, .Likelihood = 70, .Factors = Factors{"a", "b"}},
       "  ├─ Alta probabilidade (70%) de Uso de VPN.\n  │  Evidências:\n  │   ├─ a\n  │   └─ b\n" +
           bars},
      {"unlikely, no factors",
       {.IsDetected = false, .Likelihood = 40, .Factors = Factors{}},
       "  ├─ Baixa Probabilidade (40%) de uso de VPN.\n" + bars},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    report::AnalysisResults a;
    a.VPNAnalysis = c.vpn;
    // Set after the case is copied in, so that the rows need not repeat it.
    a.VPNAnalysis.Status = "S";
    const std::string text = formatNetworkHealth(timingsOf({{"nethealth", 1}}), {}, a);
    // The expected text begins at the VPN heading and reaches the gateway heading, so the block
    // has to match from end to end.
    EXPECT_TRUE(contains(text, "  --- Análise de Conectividade VPN ---\n  Status: S\n" + c.lines +
                                   "\n  --- Teste de Conectividade"))
        << text;
  }
}

TEST(NetworkHealthTest, GatewayCommandAndTracerouteHeading) {
  struct Case {
    const char* name;
    std::string pingCmd;
    std::string mode;
    std::string tracerouteCmd;
    bool commandLine;
    bool tracerouteHeading;
  };
  // Each optional part is switched separately: "unknown" and an empty text both suppress the
  // command line, and the traceroute heading appears without any route just for the mode
  // "skipped".
  const Case cases[] = {
      {"unknown commands, no mode", "unknown", "", "unknown", false, false},
      {"skipped without targets", "", "skipped", "traceroute -n", false, true},
      {"command given", "ping -c 5", "icmp", "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nethealth::NetworkHealth h;
    h.PingCmd = c.pingCmd;
    h.TracerouteMode = c.mode;
    h.TracerouteCmd = c.tracerouteCmd;
    const std::string text = formatNetworkHealth(timingsOf({{"nethealth", 1}}), h, {});
    // No gateway target is set, so the command line, when there is one, is followed at once by the
    // line about the undetermined gateway.
    EXPECT_EQ(contains(text, "  └─ Comando: " + c.pingCmd +
                                 "\n  └─ [⚠️ Atenção] Não foi possível "
                                 "determinar o IP do gateway.\n"),
              c.commandLine)
        << text;
    // The closing rule must come right after the command: there are no routes, and the default
    // analysis adds no divergence, comparison or interception block.
    EXPECT_EQ(contains(text, "  --- Teste de Rota (Traceroute) ---\n  └─ Comando: traceroute -n\n" +
                                 std::string(50, '-')),
              c.tracerouteHeading)
        << text;
  }
}

TEST(NetworkHealthTest, DNSGroupsComeInDomainOrder) {
  nethealth::NetworkHealth h;
  // z.gov comes first and last in the input, so the test sees both the sorting of the groups and
  // the input order kept inside one.
  h.DNSQueries = {{.Domain = "z.gov", .Server = "1"},
                  {.Domain = "a.gov", .Server = "2"},
                  {.Domain = "z.gov", .Server = "3"}};
  const std::string text = formatNetworkHealth(timingsOf({{"nethealth", 1}}), h, {});
  // The blanks fill a one-character server name up to 15 columns. No address is given, so nothing
  // follows the arrow.
  const std::string row = "              : OK (0 ms) -> \n";
  EXPECT_TRUE(contains(text, "\n# Resolvendo domínio: a.gov\n  ├─ Via Servidor 2" + row +
                                 "\n# Resolvendo domínio: z.gov\n  ├─ Via Servidor 1" + row +
                                 "  ├─ Via Servidor 3" + row))
      << text;
}

TEST(NetworkHealthTest, DNSAnswerComparisonClosesTheSection) {
  report::AnalysisResults a;
  a.DNSConsistencyStatus = report::kStatusWarning;
  // The first row has an empty system list, which must read "nenhum endereço"; the second has two
  // system addresses, which must be joined with a comma.
  a.DNSAnswerComparisons = std::vector<report::DNSAnswerComparison>{
      {.Domain = "a.example",
       .SystemAddresses = std::vector<std::string>{},
       .EstadualAddresses = std::vector<std::string>{"10.1.30.10"},
       .Verdict = "ausente"},
      {.Domain = "b.example",
       .SystemAddresses = std::vector<std::string>{"198.18.10.20", "198.18.10.21"},
       .EstadualAddresses = std::vector<std::string>{"10.1.30.10"},
       .Verdict = "publica"}};
  const std::string text = formatNetworkHealth(timingsOf({{"nethealth", 1}}), {}, a);
  // ends_with ties the block to the closing rule: no interception grade is set, so the comparison
  // is the last subsection.
  EXPECT_TRUE(text.ends_with(
      "\n  --- Respostas DNS: Sistema x Rede Estadual ---\n"
      "  Status: ⚠️ Atenção\n"
      "  ├─ a.example: ausente (sistema: nenhum endereço / rede estadual: 10.1.30.10)\n"
      "  └─ b.example: publica (sistema: 198.18.10.20, 198.18.10.21 / rede estadual: "
      "10.1.30.10)\n"
      "--------------------------------------------------\n"))
      << text;
}

TEST(NetworkHealthTest, InterceptionCheckAfterTheDNSComparison) {
  report::AnalysisResults a;
  // InterceptionStatus makes the block appear; DNSRewriteStatus just ends up on its last line. The
  // two grades differ, so a swap would show.
  a.InterceptionStatus = report::kStatusBad;
  a.DNSRewriteStatus = report::kStatusWarning;
  nethealth::NetworkHealth h;
  // Fills each optional part that can appear together with an answer: redirect target, Via line,
  // proxy setting and probe address. The error fields stay empty, so no second parenthesis follows
  // the address.
  h.Interception = {.StatusCode = 302,
                    .Location = "http://portal.hotel/login",
                    .Via = "1.1 squid",
                    .Verdict = "portal_cativo",
                    .ProxySettings = std::map<std::string, std::string>{{"http_proxy", "p:3128"}},
                    .ProbeName = "kv-1.example",
                    .ProbeAddresses = std::vector<std::string>{"203.0.113.80"},
                    .DNSVerdict = "reescrita"};
  const std::string text = formatNetworkHealth(timingsOf({{"nethealth", 1}}), h, a);
  EXPECT_TRUE(text.ends_with(
      "\n  --- Portal Cativo, Proxy e Reescrita de DNS ---\n"
      "  ├─ Página de teste  : portal_cativo (HTTP 302 para http://portal.hotel/login) ❌ Ruim\n"
      "  ├─ Via              : 1.1 squid\n"
      "  ├─ Proxy no ambiente: http_proxy=p:3128\n"
      "  └─ Nome inexistente : kv-1.example: reescrita (203.0.113.80) ⚠️ Atenção\n"
      "--------------------------------------------------\n"))
      << text;
}

TEST(PingResultTest, LossAndDurations) {
  struct Case {
    const char* name;
    double loss;
    nanoseconds avg;
    std::string tail;
  };
  // The first row carries an average of 5 ms that must be ignored at a loss of 100, while 99.9
  // still prints its time. The others pin the duration format: the unit follows the size, trailing
  // zeros go, and a zero in the middle stays, as in 1h0m5s.
  const Case cases[] = {
      {"no answer", 100, milliseconds(5), "  └─ Latência Média  : (sem resposta)\n"},
      {"zero", 0, nanoseconds(0), "  ├─ Latência (Média): 0s\n"},
      {"microseconds", 99.9, microseconds(850), "  ├─ Latência (Média): 850µs\n"},
      {"milliseconds", 1, microseconds(12500), "  ├─ Latência (Média): 12.5ms\n"},
      {"seconds", 1, milliseconds(1500), "  ├─ Latência (Média): 1.5s\n"},
      {"minutes", 1, minutes(2) + seconds(3), "  ├─ Latência (Média): 2m3s\n"},
      {"hours", 1, hours(1) + seconds(5), "  ├─ Latência (Média): 1h0m5s\n"},
      {"negative", 1, microseconds(-850), "  ├─ Latência (Média): -850µs\n"},
      {"full precision", 1, nanoseconds(45678901), "  ├─ Latência (Média): 45.678901ms\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nethealth::PingResult p{.Target = "t", .PacketLossPercent = c.loss, .AvgLatency = c.avg};
    const std::string text = formatPingResult("rótulo", p);
    EXPECT_TRUE(text.starts_with("# Ping para: rótulo\n  ├─ Perda de Pacotes: ")) << text;
    // The percent sign and line break end the loss line, so the tail is required to start on the
    // very next one.
    EXPECT_TRUE(contains(text, "%\n" + c.tail)) << text;
  }
}

TEST(DNSQueryResultTest, Lines) {
  struct Case {
    const char* name;
    nethealth::DNSQueryResult query;
    const char* want;
  };
  // 1,999,999 ns must be cut to 1 ms and not rounded to 2. Of two addresses the first is shown,
  // and an empty list leaves the arrow with nothing after it.
  const Case cases[] = {
      {"fraction of a millisecond dropped",
       {.Server = "8.8.8.8",
        .LookupTime = nanoseconds(1999999),
        .Addresses = std::vector<std::string>{"1.2.3.4", "5.6.7.8"}},
       "  ├─ Via Servidor 8.8.8.8        : OK (1 ms) -> 1.2.3.4\n"},
      {"no address",
       {.Server = "8.8.8.8", .Addresses = std::vector<std::string>{}},
       "  ├─ Via Servidor 8.8.8.8        : OK (0 ms) -> \n"},
      {"failure",
       {.Server = "10.1.1.53", .LookupTime = milliseconds(45), .Error = "sem resposta"},
       "  ├─ Via Servidor 10.1.1.53      : Falhou (45 ms) - Erro: sem resposta\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatDNSQueryResult(c.query), c.want);
  }
}

TEST(TracerouteResultTest, Hops) {
  EXPECT_EQ(formatTracerouteResult(std::nullopt), "");
  // The hop numbers jump from 1 to 3 to 12, which shows that they come from the TTL and not from
  // the position in the list. The last address has 17 characters, two more than its column, and
  // must be printed whole.
  EXPECT_EQ(formatTracerouteResult(std::vector<nethealth::TraceHop>{
                {1, "10.0.0.1", nanoseconds(12345678), true},
                {3, "", {}, false},
                {12, "2001:db8::1:2:3:4", nanoseconds(999), true}}),
            "   1. 10.0.0.1        (12.345ms)\n"
            "   3. * * *\n"
            "  12. 2001:db8::1:2:3:4 (0s)\n");
}

TEST(RoutingTableTest, AlignsWithPaddingFourAndPrintsEveryRow) {
  EXPECT_EQ(formatRoutingTable(std::nullopt), "");
  EXPECT_EQ(formatRoutingTable(std::vector<nethealth::RouteEntry>{}), "");
  // The rows are equal except for the metric set on the first, so the second shows how an empty
  // metric cell looks: its line still carries the padding after the interface.
  std::vector<nethealth::RouteEntry> routes(600, {"10.0.0.0/8", "10.0.0.1", "tun0", 0});
  routes[0].Metric = 600;
  const std::string text = formatRoutingTable(routes);
  EXPECT_TRUE(
      text.starts_with("\n  DESTINO       GATEWAY     INTERFACE    MÉTRICA\n"
                       "  -------       -------     ---------    -------\n"
                       "  10.0.0.0/8    10.0.0.1    tun0         600\n"
                       "  10.0.0.0/8    10.0.0.1    tun0         \n"))
      << text;
  // One empty line, two heading lines and 600 routes give 603 line breaks, so no row is dropped
  // from a long table.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 603);
}

}  // namespace
}  // namespace kavrilo::presenter
