#include "deephealth/run.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>

#include "base/channel.h"
#include "base/gofmt.h"
#include "base/url_userinfo.h"
#include "deephealth/endpoint_loop.h"

namespace kavrilo::deephealth {
namespace {

constexpr int kDefaultHitCount = 30;
constexpr int kDefaultWorkers = 5;

struct Queues {
  base::Channel<const Config*> jobs;
  base::Channel<Result> results;
  base::Channel<base::Error> errors;
  std::size_t total = 0;
  // Counted and told under one lock, so "n/total" never goes backwards when
  // two endpoints end at once.
  std::mutex progressMu;
  std::size_t finished = 0;
  const std::function<void(const std::string&)>& onProgress;
};

void worker(Queues& q, int hitCount, base::Duration delay, const Pause& pause) {
  while (std::optional<const Config*> job = q.jobs.Receive()) {
    const Config& endpoint = **job;
    base::Outcome<Result> out;
    try {
      out = runEndpointLoop(endpoint.URL, endpoint.ExpectedString, endpoint.Timeout, hitCount,
                            delay, pause);
    } catch (const std::exception& e) {
      // Out of memory or threads: this endpoint's figures cannot be trusted.
      out.error = base::wrapf("falha interna ao inspecionar %s: %s",
                              base::WithoutUserinfo(endpoint.URL), e.what());
    }
    if (out.error) {
      q.errors.Send(std::move(out.error));
    } else {
      q.results.Send(std::move(out.value));
    }
    const std::lock_guard lock(q.progressMu);
    ++q.finished;
    if (q.onProgress) q.onProgress(base::gofmt::sprintf("aplicação %d/%d", q.finished, q.total));
  }
}

}  // namespace

base::Outcome<json::List<Result>> Run(const std::vector<Config>& endpoints, int hitCount,
                                      int numWorkers, int interHitDelayMs, const Pause& pause,
                                      const std::function<void(const std::string&)>& onProgress) {
  if (endpoints.empty()) {
    return {std::nullopt, base::Error("nenhum endpoint configurado para o teste DeepHealth")};
  }
  if (hitCount <= 0) hitCount = kDefaultHitCount;
  if (numWorkers <= 0) numWorkers = kDefaultWorkers;
  base::Duration delay = std::chrono::milliseconds(interHitDelayMs);
  if (delay <= base::Duration{}) delay = std::chrono::microseconds(1);

  // Room for every endpoint, so no worker waits to deliver.
  Queues q{.jobs = base::Channel<const Config*>(endpoints.size()),
           .results = base::Channel<Result>(endpoints.size()),
           .errors = base::Channel<base::Error>(endpoints.size()),
           .total = endpoints.size(),
           .onProgress = onProgress};
  for (const Config& endpoint : endpoints) q.jobs.Send(&endpoint);
  q.jobs.Close();
  {
    // A worker beyond one per endpoint would find the queue empty at once.
    const auto poolSize = std::min(static_cast<std::size_t>(numWorkers), endpoints.size());
    std::vector<std::jthread> pool;  // joined when it goes out of scope, also on a throw
    pool.reserve(poolSize);
    for (std::size_t i = 0; i < poolSize; ++i) {
      pool.emplace_back([&] { worker(q, hitCount, delay, pause); });
    }
  }
  q.results.Close();
  q.errors.Close();

  if (std::optional<base::Error> first = q.errors.Receive()) return {std::nullopt, *first};
  std::vector<Result> delivered;
  delivered.reserve(endpoints.size());
  while (std::optional<Result> result = q.results.Receive())
    delivered.push_back(std::move(*result));
  return {std::move(delivered), {}};
}

base::Outcome<json::List<Result>> Run(const std::vector<Config>& endpoints, int hitCount,
                                      int numWorkers, int interHitDelayMs,
                                      const std::function<void(const std::string&)>& onProgress) {
  return Run(
      endpoints, hitCount, numWorkers, interHitDelayMs,
      [](base::Duration d) { std::this_thread::sleep_for(d); }, onProgress);
}

}  // namespace kavrilo::deephealth
