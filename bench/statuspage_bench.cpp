// What one status page capture costs when the page misbehaves: an 87 MB
// answer, a gzip bomb, bodies that stall after their headers. The time is
// reported here; for peak memory run one case at a time under /usr/bin/time -v
// (--benchmark_filter=Capture/87MB). Every peer is an in-process loopback
// server; the captures use the run's own collector (5 s time-out).

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "statuspage/collector.h"
#include "support/hostile_peers.h"
#include "support/loopback_server.h"

namespace {

using namespace kavrilo;

constexpr std::size_t kMiB = 1 << 20;

using PageMaker = std::function<httplib::Server::Handler(const testing::BodyStall&)>;

void capture(benchmark::State& state, const PageMaker& makePage) {
  testing::LoopbackServer server;
  testing::BodyStall stall;  // released before the server stops
  server.server().Get("/api/status", makePage(stall));
  server.Start();
  const statuspage::Collector collector = statuspage::NewCollector(server.url("/api/status"));
  std::string error;
  for (auto _ : state) {
    statuspage::Snapshot snap = collector.Capture("start");
    error = snap.Error;
  }
  state.SetLabel(error.substr(0, 100));
}

PageMaker always(httplib::Server::Handler page) {
  return [page](const testing::BodyStall&) { return page; };
}

PageMaker stalled(int status) {
  return [status](const testing::BodyStall& stall) {
    return stall.Answer(status, R"({"global_state":)", "application/json");
  };
}

// 87 MB of a valid answer: one group with many operational services.
const std::string kService = R"({"name":"service","status":"OK"},)";

}  // namespace

BENCHMARK_CAPTURE(capture, 87MB,
                  always(testing::LargeBody(
                      R"({"global_state":"ok","groups":[{"name":"g","status":"OK","children":[)",
                      kService, 87 * kMiB / kService.size(), R"({"name":"last","status":"OK"}]}]})",
                      "application/json")))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(capture, GzipBomb1GiB, always(testing::GzipBomb(1024, "application/json")))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(capture, GzipBomb4GiB, always(testing::GzipBomb(4096, "application/json")))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(capture, Slow503, stalled(503))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(capture, Slow200, stalled(200))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
