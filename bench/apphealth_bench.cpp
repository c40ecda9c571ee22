// The quick health step against loopback servers only.
//
// BM_TraceVersusCurl times the same loopback HTTPS URL alternately with
// RunTrace and with the curl command line (-w phase timers), and reports the
// median of each phase for both and the median of the paired differences
// (RunTrace − curl), in microseconds. Phases as the step records them:
// dns = namelookup, tcp = connect − namelookup, tls = appconnect − connect,
// server = starttransfer − connect, transfer = total − starttransfer.
//
// BM_TwentyFiveSlowEndpoints asks 25 endpoints that each answer after 200 ms;
// as they are asked all at once, the step should cost about 200 ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apphealth/check_endpoints.h"
#include "apphealth/trace.h"
#include "platform/process/command_runner.h"
#include "support/loopback_server.h"
#include "support/test_ca.h"

namespace {

using namespace kavrilo;
using namespace std::chrono_literals;

constexpr std::array<const char*, 6> kPhases = {"dns", "tcp", "tls", "server", "transfer", "total"};
using Phases = std::array<double, kPhases.size()>;  // microseconds

double micros(base::Duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

Phases fromTrace(const apphealth::TraceResult& t) {
  return {micros(t.DNSLookup),        micros(t.TCPConnection),   micros(t.TLSHandshake),
          micros(t.ServerProcessing), micros(t.ContentTransfer), micros(t.TotalDuration)};
}

// curl's -w timers are seconds since the start of the transfer; the second
// line is the measured transfer.
bool fromCurl(const std::string& text, Phases& out) {
  std::istringstream in(text.substr(text.find('\n') + 1));
  double lookup = 0, connect = 0, tls = 0, firstByte = 0, total = 0;
  if (!(in >> lookup >> connect >> tls >> firstByte >> total)) return false;
  const auto us = [](double s) { return s * 1e6; };
  out = {us(lookup),
         us(connect - lookup),
         tls > 0 ? us(tls - connect) : 0,
         us(firstByte - connect),
         us(total - firstByte),
         us(total)};
  return true;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t mid = v.size() / 2;
  return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

void BM_TraceVersusCurl(benchmark::State& state) {
  testing::TestCa ca;
  testing::LoopbackServer server(ca.serverCertFile(), ca.serverKeyFile());
  // Without it the answer's head and body wait on each other's
  // acknowledgements for tens of milliseconds, in both clients alike.
  server.server().set_tcp_nodelay(true);
  server.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(16 * 1024, 'x'), "text/plain");
  });
  server.Start();
  setenv("SSL_CERT_FILE", ca.caFile().c_str(), 1);
  const std::string url = server.url("/");
  // Two transfers per curl run: the first, to another host name of the same
  // server, warms the process up (libraries, TLS set-up, the CA file), so the
  // second, on a connection of its own, measures what RunTrace measures.
  const std::string format =
      "%{time_namelookup} %{time_connect} %{time_appconnect} %{time_starttransfer} "
      "%{time_total}\\n";
  const std::vector<std::string> curlArgs = {
      "-s", "--noproxy", "*",  "--cacert",  ca.caFile().string(),
      "-w", format,      "-o", "/dev/null", server.url("localhost", "/"),
      "-o", "/dev/null", url};

  std::array<std::vector<double>, kPhases.size()> ours, theirs, diffs;
  for (auto _ : state) {
    auto [trace, err] = apphealth::RunTrace(url, 10s, "", "");
    auto [run, runErr] = platform::Run("curl", curlArgs, {.timeout = 10s});
    Phases curlPhases{};
    if (err || runErr || !fromCurl(run.stdoutText, curlPhases)) {
      state.SkipWithError("a trace or a curl run failed");
      break;
    }
    const Phases tracePhases = fromTrace(trace);
    for (std::size_t i = 0; i < kPhases.size(); ++i) {
      ours[i].push_back(tracePhases[i]);
      theirs[i].push_back(curlPhases[i]);
      diffs[i].push_back(tracePhases[i] - curlPhases[i]);
    }
  }
  for (std::size_t i = 0; i < kPhases.size(); ++i) {
    state.counters[std::string(kPhases[i]) + "_trace_us"] = median(ours[i]);
    state.counters[std::string(kPhases[i]) + "_curl_us"] = median(theirs[i]);
    state.counters[std::string(kPhases[i]) + "_diff_us"] = median(diffs[i]);
  }
  unsetenv("SSL_CERT_FILE");
}
BENCHMARK(BM_TraceVersusCurl)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_TwentyFiveSlowEndpoints(benchmark::State& state) {
  testing::LoopbackServer server;
  server.server().new_task_queue = [] { return new httplib::ThreadPool(32); };
  server.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(200ms);
    res.set_content("ok", "text/plain");
  });
  server.Start();
  const std::vector<config::EndpointConfig> endpoints(25, {server.url("/"), false});
  for (auto _ : state) {
    auto [results, err] = apphealth::CheckEndpoints(endpoints, 15s);
    if (err || results->size() != endpoints.size()) {
      state.SkipWithError("the check failed");
      break;
    }
  }
}
BENCHMARK(BM_TwentyFiveSlowEndpoints)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
