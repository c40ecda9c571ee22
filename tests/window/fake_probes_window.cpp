// The window exactly as `kavrilo --automation` opens it (same controller,
// bridge, page and grading, upload and save), except that every probe is a
// fake answering after a few milliseconds with a fixed result. It lets the
// end-to-end tests press "Iniciar Verificação" in real mode and watch a whole
// run cross the bridge without any step touching a network.
//
// It is a test executable of its own, so the shipped `kavrilo` has no switch
// that could replace its probes. The upload, the status page and the update
// check still talk HTTP, so the process refuses to start unless every server
// setting names a loopback address.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "analysis/analyze.h"
#include "config/settings.h"
#include "frontend/frontend.h"
#include "main/app.h"
#include "main/process_start.h"
#include "main/window_arguments.h"
#include "platform/http/url_parts.h"
#include "platform/process/command_runner.h"

namespace {

using namespace kavrilo;

// Long enough for the page to see each step running, short enough for a run
// to take well under a second.
constexpr auto kProbeTime = std::chrono::milliseconds(40);

template <class T>
base::Outcome<T> after(T value) {
  std::this_thread::sleep_for(kProbeTime);
  return {std::move(value), {}};
}

// With KAVRILO_E2E_CHILD_GROUP_FILE set, the network step starts a process
// group that outlives any run (a shell and its background sleep, as a real
// probe's ping would be), writes the group's id to that file and waits for it:
// the tests then end the window and look for what is left of the group.
void holdChildGroup() {
  const char* file = std::getenv("KAVRILO_E2E_CHILD_GROUP_FILE");
  if (!file || !*file) return;
  static_cast<void>(platform::Run(
      "/bin/sh",
      {"-c", "sleep 600 & echo $$ > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"; wait", "sh", file}, {}));
}

diagnostics::Probes fakeProbes() {
  return {
      .preflight = [] { return after(preflight::Capabilities{.CanPing = true}); },
      .sysmetrics = [] { return after(sysmetrics::Metrics{.HostID = "host-e2e"}); },
      .nethealth =
          [](const config::NetworkHealthConfig&) {
            holdChildGroup();
            std::this_thread::sleep_for(kProbeTime);
            return nethealth::RunOutcome{.estadualReachable = true};
          },
      .apphealth = [](const std::vector<config::EndpointConfig>&,
                      base::Duration) { return after(json::List<apphealth::EndpointResult>{}); },
      .velocimetro = [](const std::string&, const std::string&,
                        const std::string&) { return after(report::VelocimetroResult{}); },
      .publicSpeedtest = [] { return after(publicspeedtest::Result{}); },
      .deephealth =
          [](const config::DeepHealthConfig&) { return after(json::List<deephealth::Result>{}); },
      .estadualReachable = [](const std::string&) { return true; },
  };
}

// Only literal loopback addresses: a name would go through the resolver.
bool isLoopback(const std::string& url) {
  auto [parts, err] = platform::ParseURL(url);
  if (err) return false;
  std::string host = parts.host;
  if (host.starts_with("[")) {
    host = host.substr(1, host.find(']') - 1);
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
  }
  host = host.substr(0, host.find(':'));
  in_addr v4{};
  return inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

}  // namespace

int main(int argc, char** argv) {
  // Answers as the window does, so that an update can install it.
  auto [args, argsErr] = app::ParseWindowArguments({argv + 1, argv + argc});
  if (args.version) return app::PrintClientVersion();
  app::StartProcess();
  frontend::RegisterPage();
  app::ControllerParts parts;
  parts.settings = config::LoadSettings();
  for (const std::string* url : {&parts.settings.ServerAPI, &parts.settings.StatusPageAPIURL,
                                 &parts.settings.PublicURL, &parts.settings.EstadualURL}) {
    if (!isLoopback(*url)) {
      std::fprintf(stderr, "Error: endereço fora do loopback: %s\n", url->c_str());
      return 2;
    }
  }
  parts.probes = fakeProbes();
  parts.analyze = analysis::Analyze;
  parts.uploadSleep = [](base::Duration) {};  // retries at once
  app::App window(std::move(parts));
  return window.OpenWindow(true, {argv, argv + argc});
}
