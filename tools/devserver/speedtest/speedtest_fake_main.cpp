// Serves the loopback stand-in of the public speed-test service until
// interrupted, for trying clients by hand: prints the service address and the
// test servers' upload URLs.
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "devserver/speedtest/speedtest_fake.h"

int main() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before the server threads start

  kavrilo::devserver::SpeedtestFake fake;
  fake.Start();
  std::printf("service: %s\n", fake.ServiceURL().c_str());
  for (std::size_t i = 0; i < fake.TestServerCount(); ++i) {
    std::printf("test server: %s\n", fake.TestServerURL(i).c_str());
  }
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}
