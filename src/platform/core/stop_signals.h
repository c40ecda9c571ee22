#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace kavrilo::platform {

// SIGINT, SIGTERM, SIGHUP and SIGQUIT, taken by a thread of their own instead
// of interrupting whatever thread they land on, so that stopping can take
// locks, save files and print. Construct it on the main thread before any
// other thread exists: the signals are blocked there and every thread started
// later inherits the block. The handler runs on the watcher's thread with the
// signal's number; it is expected to end the process. Destroying the watcher
// stops it and unblocks the signals on the constructing thread (one that
// arrived meanwhile is then delivered as usual).
class StopSignals {
 public:
  explicit StopSignals(std::function<void(int signal)> handler);
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  ~StopSignals();

 private:
  std::function<void(int)> handler_;
  std::atomic<bool> stopping_{false};
  std::thread watcher_;
};

// "SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT", or "sinal desconhecido".
const char* StopSignalName(int signal);

}  // namespace kavrilo::platform
