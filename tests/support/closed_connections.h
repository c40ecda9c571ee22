#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>

namespace kavrilo::testing {

// A task queue for an httplib server that counts the connections it has
// finished with. A client that closes its connection once it has read the
// answer (keep-alive off, or its connections closed with the client) is done
// with that request when the count moves, so a handler can wait for that
// event rather than guess how long a loaded machine takes to get there.
//
//   server.new_task_queue = [&] { return new ClosedConnectionCounter(closed); };
class ClosedConnectionCounter : public httplib::TaskQueue {
 public:
  explicit ClosedConnectionCounter(std::atomic<int>& closed, std::size_t threads = 16)
      : pool_(threads), closed_(closed) {}

  void enqueue(std::function<void()> connection) override {
    pool_.enqueue([this, connection = std::move(connection)] {
      connection();
      ++closed_;
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  httplib::ThreadPool pool_;
  std::atomic<int>& closed_;
};

// Waits until `count` reaches `target`, or `limit` passes (a broken run must
// still end); true when it was reached.
inline bool WaitUntilAtLeast(const std::atomic<int>& count, int target,
                             std::chrono::steady_clock::duration limit) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (count < target) {
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace kavrilo::testing
