/*
 * Pairs a curl multi handle with added_, a list of the easy handles in it, and keeps the two in
 * step. Next hands out one finished transfer per call; while none is ready it alternates between
 * driving the transfers and waiting on their sockets. The loop has no thread of its own, so
 * transfers move only while Next is running.
 */
#include "platform/speedtest/transfer_loop.h"

#include <algorithm>

namespace kavrilo::platform::speedtest {
namespace {

// The longest single wait in curl_multi_poll, so the deadline is checked
// often even when no socket moves.
constexpr std::chrono::milliseconds kMaxPoll{50};

}  // namespace

TransferLoop::TransferLoop() : multi_(NewMultiHandle()) {}

// The multi handle closes after this, with no transfer left in it.
TransferLoop::~TransferLoop() {
  for (CURL* easy : added_) curl_multi_remove_handle(multi_.get(), easy);
}

bool TransferLoop::Add(CURL* easy) {
  if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) return false;
  added_.push_back(easy);
  return true;
}

void TransferLoop::Remove(CURL* easy) {
  auto it = std::find(added_.begin(), added_.end(), easy);
  if (it == added_.end()) return;
  curl_multi_remove_handle(multi_.get(), easy);
  added_.erase(it);
}

std::optional<TransferLoop::Finished> TransferLoop::takeFinished() {
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    // Copied out before Remove, because curl_multi_remove_handle invalidates the message msg
    // points to.
    Finished done{msg->easy_handle, msg->data.result};
    Remove(done.easy);
    return done;
  }
  return std::nullopt;
}

std::optional<TransferLoop::Finished> TransferLoop::Next(Clock::time_point deadline) {
  for (;;) {
    // One perform can end several transfers; the rest stay queued and are handed out here by later
    // calls, even past the deadline.
    if (auto done = takeFinished()) return done;
    if (Clock::now() >= deadline || added_.empty()) return std::nullopt;
    int running = 0;
    curl_multi_perform(multi_.get(), &running);
    if (auto done = takeFinished()) return done;
    const auto wait = std::min<Clock::duration>(deadline - Clock::now(), kMaxPoll);
    // Negative when the deadline passed during perform, hence the clamp to 0 below.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
    curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(std::max<long long>(ms, 0)),
                    nullptr);
  }
}

}  // namespace kavrilo::platform::speedtest
