/*
 * Repeats a request while the server answers 429, with growing, randomly stretched waits between
 * attempts. Each round sends first, then decides whether to return, and only then computes,
 * announces and serves the wait. The loop has no end condition of its own: every way out is a
 * return.
 */
#include "velocimetro/retry.h"

#include <chrono>
#include <random>
#include <thread>

#include "base/gofmt.h"
#include "base/log.h"

namespace kavrilo::velocimetro {
namespace {

constexpr int kAttempts = 4;
constexpr int kStatusTooManyRequests = 429;

int64_t drawFromGenerator(int64_t bound) {
  // One generator per thread, so concurrent callers need no lock.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  // The distribution includes both ends, hence bound - 1.
  return std::uniform_int_distribution<int64_t>(0, bound - 1)(generator);
}

}  // namespace

base::Outcome<platform::BulkResponse> doWithRetry(const platform::BulkClient& client,
                                                  const platform::BulkRequest& request,
                                                  ProgressQueue* progress,
                                                  const RetryPolicy& policy) {
  for (int attempt = 0;; ++attempt) {
    auto outcome = client.Do(request);
    if (outcome.error || outcome.value.statusCode != kStatusTooManyRequests) return outcome;
    // Tested before the wait, so the last attempt is not followed by a pointless one.
    if (attempt == kAttempts - 1) {
      return {{},
              base::Error(base::gofmt::sprintf(
                  "servidor continua ocupado após %d tentativas (HTTP 429)", kAttempts))};
    }

    // With 500 ms and attempt 2 the base is 2,000 ms and the extra lies below 500 ms. Under 4 ns
    // the quarter is 0 and nothing is drawn, as a draw needs a positive bound.
    const base::Duration base = policy.firstWait * (int64_t{1} << attempt);
    const int64_t quarter = base.count() / 4;
    int64_t extra = 0;
    if (quarter > 0)
      extra = policy.drawBelow ? policy.drawBelow(quarter) : drawFromGenerator(quarter);
    const base::Duration wait = base + base::Duration(extra);

    if (progress != nullptr) {
      const double seconds = std::chrono::duration<double>(wait).count();
      progress->Send({.Phase = request.method == "POST" ? "upload" : "download",
                      .Message = base::gofmt::sprintf(
                          "Servidor ocupado. Tentando novamente em %.1fs...", seconds)});
    }
    base::Logf("WARN (velocimetro): Recebido HTTP 429. Aguardando %v antes de tentar novamente.",
               wait);

    // Counted after the update was sent, so a slow reader does not shorten the wait.
    const auto resume = std::chrono::steady_clock::now() + wait;
    if (request.deadline && *request.deadline < resume) {
      std::this_thread::sleep_until(*request.deadline);
      return {{}, base::Error("request deadline exceeded")};
    }
    std::this_thread::sleep_until(resume);
  }
}

}  // namespace kavrilo::velocimetro
