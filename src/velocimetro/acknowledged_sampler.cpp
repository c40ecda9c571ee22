#include "velocimetro/acknowledged_sampler.h"

namespace kavrilo::velocimetro {

namespace {

using Clock = std::chrono::steady_clock;

// More than any request head: a count past it holds body bytes.
constexpr std::uint64_t kPastTheHead = 16 * 1024;
// How often the count is looked at until the body shows in it: fine enough
// beside any phase, rare enough to cost nothing.
constexpr auto kFirstSamplePoll = std::chrono::milliseconds(1);

}  // namespace

AcknowledgedSampler::AcknowledgedSampler(const platform::UploadWatch& watch,
                                         Clock::time_point phaseEnd)
    : thread_([this, &watch, phaseEnd] { sample(watch, phaseEnd); }) {}

void AcknowledgedSampler::Stop() {
  {
    std::lock_guard lock(mu_);
    over_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void AcknowledgedSampler::sample(const platform::UploadWatch& watch, Clock::time_point phaseEnd) {
  std::unique_lock lock(mu_);
  const auto over = [this] { return over_; };
  while (!first_) {
    const auto next = std::min(Clock::now() + kFirstSamplePoll, phaseEnd);
    if (cv_.wait_until(lock, next, over)) return;
    if (Clock::now() >= phaseEnd) break;
    if (const auto count = watch.Acknowledged(); count && count->bytes > kPastTheHead) {
      first_ = Sample{*count, Clock::now()};
    }
  }
  if (cv_.wait_until(lock, phaseEnd, over)) return;
  if (const auto count = watch.Acknowledged()) last_ = Sample{*count, Clock::now()};
}

}  // namespace kavrilo::velocimetro
