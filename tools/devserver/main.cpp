// kavrilo-devserver: the loopback velocimetro server for development runs.
//
//   kavrilo-devserver [--port N] [--busy ENDPOINT=N]... [--hang ENDPOINT]...
//                     [--error ENDPOINT]... [--trickle ENDPOINT]...
//
// Prints its base URL on the first line of standard output and serves until
// it receives SIGINT or SIGTERM.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "devserver/velocimetro_server.h"

int main(int argc, char** argv) {
  CLI::App app{"Loopback velocimetro server for development and tests"};
  int port = 0;
  std::vector<std::string> busy, hang, error, trickle;
  app.add_option("--port", port, "port on 127.0.0.1 (0: a free one)");
  app.add_option("--busy", busy, "ENDPOINT=N: answer 429 to the first N requests");
  app.add_option("--hang", hang, "ENDPOINT: never answer");
  app.add_option("--error", error, "ENDPOINT: answer 500");
  app.add_option("--trickle", trickle, "ENDPOINT: send or read a few bytes at a time");
  CLI11_PARSE(app, argc, argv);

  std::map<std::string, kavrilo::devserver::Misbehaviour> behaviour;
  for (const auto& item : busy) {
    const auto eq = item.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "kavrilo-devserver: --busy takes ENDPOINT=N\n");
      return 2;
    }
    try {
      behaviour[item.substr(0, eq)].busyAnswers = std::stoi(item.substr(eq + 1));
    } catch (const std::exception&) {
      std::fprintf(stderr, "kavrilo-devserver: --busy %s: N is not a number\n", item.c_str());
      return 2;
    }
  }
  for (const auto& e : hang) behaviour[e].hang = true;
  for (const auto& e : error) behaviour[e].serverError = true;
  for (const auto& e : trickle) behaviour[e].trickle = true;

  // Blocked before the server's threads start, so they inherit the mask and
  // only sigwait below receives the signals.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  kavrilo::devserver::VelocimetroServer server;
  for (const auto& [endpoint, b] : behaviour) server.Set(endpoint, b);
  try {
    server.Start("127.0.0.1", port);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kavrilo-devserver: %s\n", e.what());
    return 1;
  }
  std::printf("%s\n", server.url().c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stopSignals, &received);
  return 0;
}
