// Full runs of the built executable with its unmodified built-in targets,
// inside the simulated network of scripts/simnet: the development server
// plays every peer, and the client namespace can reach nothing else. Each
// test brings up a network of its own under a distinct prefix, so they can
// run at the same time, and removes it whatever happens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process/command_runner.h"
#include "support/temp_dir.h"

namespace kavrilo {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kSimnet = KAVRILO_SOURCE_DIR "/scripts/simnet";
constexpr int kCannotMakeNamespaces = 77;

const char* const kBom = "✅ Bom";
const char* const kAtencao = "⚠️ Atenção";
const char* const kRuim = "❌ Ruim";
const char* const kInfo = "ℹ️ Info";
const char* const kInacessivel = "⚪️ Inacessível";

const std::vector<std::string> kStepNames = {"preflight",
                                             "sysmetrics",
                                             "nethealth",
                                             "apphealth",
                                             "velocimetro_internet",
                                             "velocimetro_estadual",
                                             "public_speedtest",
                                             "deephealth"};

const std::vector<std::string> kVelocimetroFigures = {"latency", "jitter",   "packet_loss",
                                                      "ttfb",    "download", "upload"};
const std::vector<std::string> kTraceFigures = {"dns_lookup", "tcp_connection", "tls_handshake"};

// What one run left behind.
struct RunOutcome {
  platform::RunResult process;
  json document;                         // the saved report file
  std::map<std::string, json> received;  // the uploads the development server stored, by locator
  std::map<std::string, std::string> network;  // scripts/simnet status after the run
};

class SimulatedNetworkRun : public ::testing::Test {
 protected:
  // Brings the network up, or skips the test when namespaces cannot be made
  // here. Callers return when IsSkipped() or HasFatalFailure().
  void Up(const std::string& tag, const std::string& scenario,
          const std::vector<std::string>& misbehave = {}) {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "the simulated network needs root to make network namespaces";
    }
    // Distinct per process too, so two build trees can test at once.
    prefix_ = tag + std::to_string(::getpid() % 100000);
    std::vector<std::string> args = {
        "up", "--name", prefix_, "--scenario", scenario, "--devserver", KAVRILO_DEVSERVER_BINARY};
    for (const auto& m : misbehave) {
      args.push_back("--misbehave");
      args.push_back(m);
    }
    auto [up, err] = platform::Run(kSimnet, args, {.timeout = 90s});
    if (up.exitCode == kCannotMakeNamespaces) {
      GTEST_SKIP() << "the simulated network cannot be made here: " << up.stderrText;
    }
    wasUp_ = true;
    ASSERT_EQ(up.exitCode, 0) << up.stderrText;
  }

  void TearDown() override {
    if (!wasUp_) return;
    auto [down, err] = platform::Run(kSimnet, {"down", "--name", prefix_}, {.timeout = 60s});
    EXPECT_EQ(down.exitCode, 0) << down.stderrText;
  }

  std::map<std::string, std::string> Status() {
    std::map<std::string, std::string> values;
    auto [status, err] = platform::Run(kSimnet, {"status", "--name", prefix_}, {.timeout = 30s});
    std::istringstream lines(status.stdoutText);
    for (std::string line; std::getline(lines, line);) {
      const auto eq = line.find('=');
      if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
  }

  // The button's full run: every step, grading, upload, the saved file.
  RunOutcome RunEverything() {
    RunOutcome outcome;
    const auto started = std::chrono::steady_clock::now();
    const auto reportPath = dir_.path() / "report.json";
    auto [process, err] = platform::Run(
        kSimnet,
        {"exec", "--name", prefix_, "--", KAVRILO_BINARY, "run", "--output", reportPath.string()},
        {.workingDir = dir_.path().string(), .timeout = 540s});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("simulated run %s took %.1f s\n", prefix_.c_str(), seconds);
    RecordProperty("run_seconds", std::to_string(seconds));
    outcome.process = process;
    outcome.network = Status();
    const std::string text = testing::ReadFile(reportPath);
    if (!text.empty()) outcome.document = json::parse(text, nullptr, false);
    const std::filesystem::path received =
        std::filesystem::path(outcome.network["state"]) / "devserver" / "reports";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(received, ec)) {
      outcome.received[entry.path().stem().string()] =
          json::parse(testing::ReadFile(entry.path()), nullptr, false);
    }
    return outcome;
  }

  std::string prefix_;
  bool wasUp_ = false;
  testing::TempDir dir_;
};

bool isGrade(const json& value) {
  static const std::set<std::string> grades = {kBom, kAtencao, kRuim};
  return value.is_string() && grades.contains(value.get<std::string>());
}

// Every step was attempted and succeeded, with a duration in the timings.
void ExpectAllStepsSucceeded(const json& report) {
  EXPECT_EQ(report["execution_score"], "8/8");
  const json& steps = report["execution_log"]["steps"];
  ASSERT_EQ(steps.size(), kStepNames.size());
  for (std::size_t i = 0; i < kStepNames.size(); ++i) {
    SCOPED_TRACE(kStepNames[i]);
    EXPECT_EQ(steps[i]["name"], kStepNames[i]);
    EXPECT_EQ(steps[i]["attempted"], true);
    EXPECT_EQ(steps[i]["success"], true) << steps[i].value("error", "");
    EXPECT_TRUE(report["step_timings_ms"].contains(kStepNames[i]));
  }
}

void ExpectSnapshotsTaken(const json& document) {
  const json& snapshots = document["status_page"];
  ASSERT_EQ(snapshots.size(), 5u);
  const std::vector<std::string> at = {"start", "nethealth", "apphealth", "deephealth", "end"};
  for (std::size_t i = 0; i < at.size(); ++i) EXPECT_EQ(snapshots[i]["step_id"], at[i]);
}

// The upload reached the development server, which issued the locator the
// saved file carries, and stored the body without it.
void ExpectUploadReceived(const RunOutcome& run) {
  const json& report = run.document["report"];
  ASSERT_TRUE(report.contains("public_id")) << run.process.stderrText;
  const std::string locator = report["public_id"];
  ASSERT_EQ(run.received.count(locator), 1u) << "no reports/" << locator << ".json";
  const json& stored = run.received.at(locator);
  EXPECT_EQ(stored["report"]["id"], report["id"]);
  EXPECT_FALSE(stored["report"].contains("public_id"));
  EXPECT_EQ(stored["analysis"]["overall_status"], run.document["analysis"]["overall_status"]);
  EXPECT_NE(run.process.stdoutText.find(locator), std::string::npos);
}

void ExpectTextReportComplete(const std::string& text) {
  for (const char* marker :
       {"INICIO - RELATÓRIO DE DIAGNÓSTICO COMPLETO", "--- [Etapa 0]", "--- [Etapa 1]",
        "--- [Etapa 2]", "--- [Etapa 3]", "--- [Etapa 4]", "--- [Etapa 5]", "--- [Etapa 6]",
        "--- [Etapa 7]", "SUPORTE TÉCNICO ORVANTE", "FIM - RELATÓRIO DE DIAGNÓSTICO COMPLETO"}) {
    EXPECT_NE(text.find(marker), std::string::npos) << marker;
  }
}

// Nothing the client sent went anywhere but the world: the world received
// every packet of the client's only link, and dropped only the `stray` ones
// addressed to an address it does not hold (it forwards nothing).
void ExpectConfinedTraffic(const RunOutcome& run, int stray) {
  const auto& net = run.network;
  EXPECT_EQ(net.at("client_links"), "lo eth0 ");
  EXPECT_EQ(net.at("world_links"), "lo uplink0 ");
  EXPECT_EQ(net.at("client_tx_packets"), net.at("world_rx_packets"));
  EXPECT_EQ(net.at("client_rx_packets"), net.at("world_tx_packets"));
  EXPECT_NE(net.at("client_tx_packets"), "0");
  EXPECT_EQ(net.at("world_in_addr_errors"), std::to_string(stray));
}

void ExpectVelocimetroRan(const json& result, const std::string& clientAddress) {
  EXPECT_FALSE(result.contains("error")) << result.value("error", "");
  EXPECT_GT(result["trace"]["TotalDuration"].get<int64_t>(), 0);
  EXPECT_GT(result["speed"]["TotalDuration"].get<int64_t>(), 0);
  EXPECT_GT(result["speed"]["DownloadMbps"].get<double>(), 0);
  EXPECT_GT(result["speed"]["UploadMbps"].get<double>(), 0);
  EXPECT_EQ(result["speed"]["network_metadata"]["detected_ip"], clientAddress);
}

void ExpectVelocimetroGraded(const json& analysis, const std::string& run) {
  for (const auto& figure : kVelocimetroFigures) {
    EXPECT_TRUE(isGrade(analysis[run + "_" + figure + "_status"])) << run << " " << figure;
  }
  for (const auto& figure : kTraceFigures) {
    EXPECT_TRUE(isGrade(analysis[run + "_" + figure + "_status"])) << run << " " << figure;
  }
}

// The quick health check: the sanity entry fails to resolve, every other
// endpoint answers.
void ExpectQuickHealth(const json& report, const json& analysis) {
  const json& endpoints = report["application_health"];
  ASSERT_EQ(endpoints.size(), 25u);
  for (const json& e : endpoints) {
    SCOPED_TRACE(e["URL"].get<std::string>());
    if (e["IsSanityCheck"] == true) {
      EXPECT_EQ(e["URL"], "https://teste-sanidade.kavrilo.invalid");
      EXPECT_EQ(e["Status"], "DOWN");
      EXPECT_NE(e["Error"], "");
    } else {
      EXPECT_EQ(e["Status"], "200 OK");
      EXPECT_EQ(e["Error"], "");
    }
  }
  ASSERT_EQ(analysis["app_health_analysis"].size(), 25u);
  for (const json& a : analysis["app_health_analysis"]) {
    for (const char* grade :
         {"dns_lookup_status", "tcp_connection_status", "tls_handshake_status", "ttfb_status"}) {
      EXPECT_TRUE(isGrade(a[grade])) << a["url"] << " " << grade;
    }
  }
}

void ExpectDeepHealth(const json& report, const json& analysis) {
  ASSERT_EQ(report["deep_health_results"].size(), 9u);
  for (const json& r : report["deep_health_results"]) EXPECT_EQ(r["hits"].size(), 30u) << r["url"];
  ASSERT_EQ(analysis["deep_health_analysis"].size(), 9u);
  for (const json& a : analysis["deep_health_analysis"]) {
    SCOPED_TRACE(a["url"].get<std::string>());
    EXPECT_EQ(a["successful_hits"], 30);
    EXPECT_EQ(a["failed_hits"], 0) << a.value("failure_summary", "");
    EXPECT_EQ(a["overall_status"], kBom);
  }
  EXPECT_EQ(analysis["deep_health_status"], kBom);
}

void ExpectPublicSpeedtest(const json& report, const json& analysis) {
  const json& result = report["public_speedtest_result"];
  EXPECT_FALSE(result.contains("error"));
  EXPECT_NE(result["server_name"], "");
  EXPECT_GT(result["download_mbps"].get<double>(), 0);
  EXPECT_GT(result["upload_mbps"].get<double>(), 0);
  for (const char* grade : {"ping", "jitter", "download", "upload"}) {
    EXPECT_TRUE(isGrade(analysis[std::string("public_speedtest_") + grade + "_status"])) << grade;
  }
}

// A desk on the state network without a tunnel: every step reaches its peer.
TEST_F(SimulatedNetworkRun, OnTheStateNetworkEveryStepSucceedsAndIsGraded) {
  Up("norm", "normal");
  if (IsSkipped() || HasFatalFailure()) return;
  const RunOutcome run = RunEverything();
  ASSERT_EQ(run.process.exitCode, 0) << run.process.stderrText;
  ASSERT_TRUE(run.document.is_object()) << "no report file";
  const json& report = run.document["report"];
  const json& analysis = run.document["analysis"];

  ExpectAllStepsSucceeded(report);
  ExpectSnapshotsTaken(run.document);
  for (const json& s : run.document["status_page"]) {
    EXPECT_FALSE(s.contains("error")) << s["error"];
  }
  EXPECT_EQ(analysis["infra_status"], kBom);

  // Step 2: the state network answers, every lookup resolves, every trace
  // ends one hop away.
  const json& net = report["network_health"];
  EXPECT_EQ(net["GatewayPing"]["Target"], "10.77.0.1");
  EXPECT_EQ(net["GatewayPing"]["PacketLossPercent"], 0);
  ASSERT_EQ(net["TargetPings"].size(), 6u);
  for (const json& p : net["TargetPings"]) {
    EXPECT_EQ(p["PacketsRecv"], 100) << p["Target"];
  }
  EXPECT_EQ(net["DNSQueries"].size(), 3u * 2 + 4u * 2);
  for (const json& q : net["DNSQueries"]) {
    EXPECT_EQ(q["Error"], "") << q["Domain"] << " via " << q["Server"];
  }
  EXPECT_EQ(net["Traceroutes"].size(), 5u);
  // The world is the only router and holds every target, so the only address
  // a trace may show is its target's. Whether the target answers in time is
  // not asserted: on the loaded CI machine the answers to a trace's probes
  // sometimes missed traceroute's one-second wait, leaving silent hops.
  for (const auto& [target, hops] : net["Traceroutes"].items()) {
    SCOPED_TRACE(target);
    ASSERT_FALSE(hops.empty());
    for (const json& hop : hops) {
      if (hop["Address"] != "") {
        EXPECT_EQ(hop["Address"], target);
      }
    }
  }
  EXPECT_EQ(net["SystemDNS"]["Servers"], json({"10.1.1.2", "10.1.1.100"}));
  ASSERT_EQ(net["InterfaceInfo"].size(), 1u);
  EXPECT_EQ(net["InterfaceInfo"][0]["IPAddresses"], json({"10.77.0.10/24"}));
  EXPECT_EQ(net["EstadualDivergency"], false);

  EXPECT_EQ(analysis["gateway_ping_status"], kBom);
  EXPECT_EQ(analysis["rede_estadual_ping_status"], kBom);
  EXPECT_EQ(analysis["internet_ping_status"], kBom);
  EXPECT_EQ(analysis["rede_estadual_dns_status"], kBom);
  EXPECT_EQ(analysis["internet_dns_status"], kBom);
  EXPECT_EQ(analysis["system_dns_status"], kInfo);  // the system's resolvers are the state ones
  EXPECT_EQ(analysis["estadual_connectivity_status"], "✅ Acessível");
  EXPECT_FALSE(analysis.contains("estadual_divergency_status"));
  // The speed-test service sees the state network's egress in the maker's
  // public block, the maker's servers the desk's own address: a direct seat.
  EXPECT_EQ(report["public_speedtest_result"]["client_metadata"]["ip"], "198.18.0.77");
  EXPECT_EQ(analysis["vpn_analysis"]["is_detected"], false);
  EXPECT_EQ(analysis["vpn_analysis"]["likelihood"], 0);
  EXPECT_EQ(analysis["vpn_analysis"]["status"], kBom);
  EXPECT_EQ(analysis["vpn_analysis"]["factors"],
            json({"Acesso Físico/Direto à Rede Metro Detectado.",
                  "IP Público Orvante (198.18.0.77) + IP Interno Metro (10.77.0.10) fora do Pool "
                  "VPN.",
                  "Ignorando interfaces virtuais (WSL/VirtualBox) devido à confirmação de rede "
                  "física."}));

  ExpectQuickHealth(report, analysis);
  ExpectVelocimetroRan(report["public_velocimetro_result"], "10.77.0.10");
  ExpectVelocimetroRan(report["estadual_velocimetro_result"], "10.77.0.10");
  ExpectVelocimetroGraded(analysis, "public");
  ExpectVelocimetroGraded(analysis, "estadual");
  ExpectPublicSpeedtest(report, analysis);
  ExpectDeepHealth(report, analysis);
  EXPECT_TRUE(isGrade(analysis["overall_status"]));
  EXPECT_EQ(analysis["diagnosis"]["segment"], "nenhum")
      << analysis["diagnosis"]["summary"] << "\n"
      << analysis["diagnosis"]["evidence"].dump(1);
  EXPECT_EQ(report["network_health"]["Interception"]["Verdict"], "normal");
  EXPECT_EQ(report["network_health"]["Interception"]["DNSVerdict"], "nxdomain");

  ExpectUploadReceived(run);
  EXPECT_EQ(run.received.size(), 1u);
  ExpectTextReportComplete(run.process.stdoutText);
  ExpectConfinedTraffic(run, 0);
}

// At home without a tunnel: the state network's addresses do not exist and
// its names are unknown to the public resolver the machine uses.
TEST_F(SimulatedNetworkRun, AwayFromTheStateNetworkItsTestsAreLeftOut) {
  Up("home", "state-unreachable");
  if (IsSkipped() || HasFatalFailure()) return;
  const RunOutcome run = RunEverything();
  ASSERT_EQ(run.process.exitCode, 0) << run.process.stderrText;
  ASSERT_TRUE(run.document.is_object()) << "no report file";
  const json& report = run.document["report"];
  const json& analysis = run.document["analysis"];

  ExpectAllStepsSucceeded(report);
  ExpectSnapshotsTaken(run.document);

  // Step 2: the pre-test finds nothing, so only the public targets are
  // pinged, traced and looked up.
  const json& net = report["network_health"];
  EXPECT_NE(run.process.stderrText.find("INFO (nethealth): Pré-teste de conectividade Rede "
                                        "Estadual falhou (100% de perda). Ignorando testes para "
                                        "Rede Estadual."),
            std::string::npos);
  std::set<std::string> pinged, traced, servers;
  for (const json& p : net["TargetPings"]) pinged.insert(p["Target"]);
  for (const auto& [target, hops] : net["Traceroutes"].items()) traced.insert(target);
  for (const json& q : net["DNSQueries"]) servers.insert(q["Server"]);
  EXPECT_EQ(pinged, (std::set<std::string>{"198.18.10.10", "8.8.8.8"}));
  EXPECT_EQ(traced, (std::set<std::string>{"198.18.10.10", "8.8.8.8"}));
  EXPECT_EQ(servers, (std::set<std::string>{"8.8.8.8", "1.1.1.1"}));
  EXPECT_EQ(net["DNSQueries"].size(), 3u * 2);
  EXPECT_EQ(net["EstadualDivergency"], false);

  // Step 5: the quick check of the state velocimetro fails too, so the step
  // is skipped, successfully.
  const json& estadual = report["estadual_velocimetro_result"];
  EXPECT_EQ(estadual["error"], "Rede Estadual Inacessível (teste ignorado)");
  EXPECT_EQ(estadual["speed"]["TotalDuration"], 0);
  EXPECT_NE(run.process.stderrText.find("INFO (velocimetro): Rede Estadual Inacessível. "
                                        "Ignorando teste."),
            std::string::npos);
  ExpectVelocimetroRan(report["public_velocimetro_result"], "192.168.77.10");

  EXPECT_EQ(analysis["estadual_connectivity_status"], kInacessivel);
  EXPECT_EQ(analysis["rede_estadual_ping_status"], kInacessivel);
  EXPECT_EQ(analysis["rede_estadual_dns_status"], kInacessivel);
  EXPECT_FALSE(analysis.contains("estadual_divergency_status"));
  for (const auto& figure : kVelocimetroFigures) {
    EXPECT_EQ(analysis["estadual_" + figure + "_status"], kInfo) << figure;
  }
  for (const auto& figure : kTraceFigures) {
    EXPECT_EQ(analysis["estadual_" + figure + "_status"], "") << figure;
  }
  EXPECT_EQ(report["public_speedtest_result"]["client_metadata"]["ip"], "203.0.113.77");
  EXPECT_EQ(analysis["vpn_analysis"]["is_detected"], false);
  ExpectVelocimetroGraded(analysis, "public");
  ExpectQuickHealth(report, analysis);
  ExpectDeepHealth(report, analysis);
  EXPECT_EQ(analysis["diagnosis"]["segment"], "rede_estadual")
      << analysis["diagnosis"]["summary"] << "\n"
      << analysis["diagnosis"]["evidence"].dump(1);

  ExpectUploadReceived(run);
  ExpectTextReportComplete(run.process.stdoutText);
  // The pre-test's five pings to each of the four state network targets are
  // the only packets for an address the world does not hold.
  ExpectConfinedTraffic(run, 4 * 5);
}

// The peers misbehave: the velocimetro server answers every measurement
// request 429, the status page answers 503, and the upload is refused twice
// before it is taken. The run still completes, with each failure where the
// report keeps it.
TEST_F(SimulatedNetworkRun, MisbehavingPeersLeaveTheirMarksAndTheRunCompletes) {
  Up("bad", "normal", {"velocimetro-429", "statuspage-503", "upload-503x2"});
  if (IsSkipped() || HasFatalFailure()) return;
  const RunOutcome run = RunEverything();
  ASSERT_EQ(run.process.exitCode, 0) << run.process.stderrText;
  ASSERT_TRUE(run.document.is_object()) << "no report file";
  const json& report = run.document["report"];
  const json& analysis = run.document["analysis"];

  // A failed velocimetro phase is a zero figure, not a failed step. The
  // download never starts; the upload counts the bytes it wrote, whatever
  // the answer, so only the download shows the storm.
  ExpectAllStepsSucceeded(report);
  for (const char* member : {"public_velocimetro_result", "estadual_velocimetro_result"}) {
    SCOPED_TRACE(member);
    const json& result = report[member];
    EXPECT_FALSE(result.contains("error"));
    EXPECT_GT(result["trace"]["TotalDuration"].get<int64_t>(), 0);
    EXPECT_EQ(result["speed"]["DownloadMbps"], 0);
    EXPECT_EQ(result["speed"]["network_metadata"]["detected_ip"], "");
  }
  EXPECT_EQ(analysis["public_download_status"], kRuim);
  EXPECT_EQ(analysis["estadual_download_status"], kRuim);
  EXPECT_EQ(analysis["overall_status"], kRuim);  // the Internet download is critical

  ExpectSnapshotsTaken(run.document);
  for (const json& s : run.document["status_page"]) {
    EXPECT_EQ(s["global_state"], "unreachable");
    EXPECT_EQ(s["error"], "status page retornou HTTP 503");
  }
  EXPECT_EQ(analysis["infra_status"], kAtencao);

  // Two refusals announced, the third attempt taken.
  const std::string& log = run.process.stderrText;
  EXPECT_NE(log.find("Falha no envio (Tentativa 1/4): servidor ocupado ou instável (503)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Retentando em 1s..."), std::string::npos);
  EXPECT_NE(log.find("Falha no envio (Tentativa 2/4): servidor ocupado ou instável (503)"),
            std::string::npos);
  EXPECT_NE(log.find("Retentando em 2s..."), std::string::npos);
  EXPECT_EQ(log.find("Tentativa 3/4"), std::string::npos);
  ExpectUploadReceived(run);
  EXPECT_EQ(run.received.size(), 1u);

  ExpectQuickHealth(report, analysis);
  ExpectDeepHealth(report, analysis);
  ExpectTextReportComplete(run.process.stdoutText);
  ExpectConfinedTraffic(run, 0);
}

}  // namespace
}  // namespace kavrilo
