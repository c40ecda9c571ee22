// kavrilo-devserver: every peer the client talks to, in one process, for
// development runs, demos and end-to-end tests.
//
//   kavrilo-devserver [--listen ADDR] [--https-port N] [--http-port N]
//                     [--speedtest-port N] [--state-dir DIR] [--misbehave NAME]...
//                     [--log FILE] [--busy ENDPOINT=N]... [--hang ENDPOINT]...
//                     [--error ENDPOINT]... [--trickle ENDPOINT]...
//                     [--api-key TOKEN] [--latest-version V] [--min-version V]
//                     [--artefact-dir DIR] [--public-address ADDR]
//   kavrilo-devserver --print-hosts
//
// Once every port listens it prints "ready https=N http=N speedtest=N" and
// serves until SIGINT or SIGTERM. The names it plays must resolve to its
// address (a resolver of the caller's, or curl's --resolve); it never looks
// a name up itself.
#include <signal.h>
#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "devserver/devserver.h"

namespace {

using kavrilo::devserver::DevServerOptions;
using kavrilo::devserver::Misbehaviour;

constexpr int kUsageError = 2;

int usageError(const std::string& message) {
  std::fprintf(stderr, "kavrilo-devserver: %s\n", message.c_str());
  return kUsageError;
}

// The velocimetro switches: ENDPOINT=N for --busy, ENDPOINT for the others.
std::string velocimetroSwitches(const std::vector<std::string>& busy,
                                const std::vector<std::string>& hang,
                                const std::vector<std::string>& error,
                                const std::vector<std::string>& trickle,
                                std::map<std::string, Misbehaviour>& into) {
  for (const auto& item : busy) {
    const auto eq = item.find('=');
    if (eq == std::string::npos) return "--busy takes ENDPOINT=N";
    try {
      into[item.substr(0, eq)].busyAnswers = std::stoi(item.substr(eq + 1));
    } catch (const std::exception&) {
      return "--busy " + item + ": N is not a number";
    }
  }
  for (const auto& e : hang) into[e].hang = true;
  for (const auto& e : error) into[e].serverError = true;
  for (const auto& e : trickle) into[e].trickle = true;
  return {};
}

std::filesystem::path temporaryStateDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kavrilo-devserver.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Every peer of the Kavrilo client in one development server"};
  DevServerOptions options;
  bool printHosts = false;
  std::vector<std::string> misbehave, busy, hang, error, trickle;
  app.add_flag("--print-hosts", printHosts,
               "print every host name played, '<name> public' or '<name> internal', and exit");
  app.add_option("--listen", options.listenAddress, "address to listen on (default 127.0.0.1)");
  app.add_option("--https-port", options.httpsPort, "HTTPS port for every host (0: a free one)")
      ->check(CLI::Range(0, 65535));
  app.add_option("--http-port", options.httpPort, "plain HTTP port for every host (0: a free one)")
      ->check(CLI::Range(0, 65535));
  app.add_option("--speedtest-port", options.speedtestPort,
                 "plain HTTP port of the speed-test servers (0: a free one)")
      ->check(CLI::Range(0, 65535));
  app.add_option("--state-dir", options.stateDir,
                 "ca.pem, the server identity and reports/ (default: a temporary directory, "
                 "removed at exit)");
  app.add_option("--misbehave", misbehave,
                 "velocimetro-429, statuspage-503 or upload-503x2 (repeatable)");
  app.add_option("--public-address", options.publicAddress,
                 "the client address the speed-test service reports, as the Internet would see "
                 "it (default: the requester's own)");
  app.add_option("--log", options.logFile, "request log file (default: standard error)");
  app.add_option("--busy", busy, "velocimetro ENDPOINT=N: answer 429 to the first N requests");
  app.add_option("--hang", hang, "velocimetro ENDPOINT: never answer");
  app.add_option("--error", error, "velocimetro ENDPOINT: answer 500");
  app.add_option("--trickle", trickle, "velocimetro ENDPOINT: send or read a few bytes at a time");
  app.add_option("--api-key", options.makerAPI.apiKey,
                 "accept report uploads only with this bearer token (default: any)");
  app.add_option("--latest-version", options.makerAPI.latestVersion,
                 "the client version /version offers (default 1.0.0)");
  app.add_option("--min-version", options.makerAPI.minVersion,
                 "the oldest client version /version accepts (default: none)");
  app.add_option("--artefact-dir", options.makerAPI.artefactDir,
                 "serve /download/<name> from DIR/<name> (default: a tiny generated executable "
                 "that prints --latest-version)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kUsageError;
  }

  if (printHosts) {
    for (const auto& host : kavrilo::devserver::BuiltInWorld().Hosts()) {
      std::printf("%s %s\n", host.name.c_str(), host.internal ? "internal" : "public");
    }
    return 0;
  }
  for (const auto& name : misbehave) {
    if (auto err = kavrilo::devserver::SwitchOn(name, options.misbehave); !err.empty()) {
      return usageError(err);
    }
  }
  if (auto err = velocimetroSwitches(busy, hang, error, trickle, options.velocimetro);
      !err.empty()) {
    return usageError(err);
  }
  // A state directory made here is the server's own: removed when it ends.
  std::filesystem::path ownStateDir;
  if (options.stateDir.empty()) {
    ownStateDir = options.stateDir = temporaryStateDir();
    if (options.stateDir.empty()) return usageError("cannot make a temporary state directory");
    std::fprintf(stderr, "kavrilo-devserver: state directory %s\n", options.stateDir.c_str());
  }
  const auto removeOwnStateDir = [&ownStateDir] {
    std::error_code ignored;
    if (!ownStateDir.empty()) std::filesystem::remove_all(ownStateDir, ignored);
  };

  // Blocked before the server's threads start, so they inherit the mask and
  // only sigwait below receives the signals.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  kavrilo::devserver::DevServer server(std::move(options));
  try {
    server.Start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kavrilo-devserver: %s\n", e.what());
    removeOwnStateDir();
    return 1;
  }
  std::printf("ready https=%d http=%d speedtest=%d\n", server.httpsPort(), server.httpPort(),
              server.speedtestPort());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stopSignals, &received);
  server.Stop();
  removeOwnStateDir();
  return 0;
}
