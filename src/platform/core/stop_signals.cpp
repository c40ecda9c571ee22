#include "platform/core/stop_signals.h"

#include <pthread.h>
#include <signal.h>

namespace kavrilo::platform {

namespace {

sigset_t stopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
  return set;
}

}  // namespace

StopSignals::StopSignals(std::function<void(int)> handler) : handler_(std::move(handler)) {
  const sigset_t set = stopSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  watcher_ = std::thread([this] {
    const sigset_t waitFor = stopSet();
    for (;;) {
      int sig = 0;
      if (sigwait(&waitFor, &sig) != 0) continue;
      if (stopping_.load()) return;
      handler_(sig);
    }
  });
}

StopSignals::~StopSignals() {
  // The watcher is woken for its own end by a SIGQUIT sent to it alone; one
  // from outside that arrives from here on is taken for it.
  stopping_.store(true);
  pthread_kill(watcher_.native_handle(), SIGQUIT);
  watcher_.join();
  const sigset_t set = stopSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

const char* StopSignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return "sinal desconhecido";
  }
}

}  // namespace kavrilo::platform
