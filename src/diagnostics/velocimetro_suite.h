#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "apphealth/trace_result.h"
#include "base/error.h"
#include "base/time.h"
#include "report/full_report.h"
#include "velocimetro/result.h"
#include "velocimetro/run.h"

namespace kavrilo::diagnostics {

// One timed GET of a URL with a time-out, a session identifier and a bearer
// token (either header left out when empty): the pre-test of a velocimetro
// step.
using TraceFunc = std::function<base::Outcome<apphealth::TraceResult>(
    const std::string& url, base::Duration timeout, const std::string& sessionID,
    const std::string& token)>;

// What the velocimetro steps run with.
struct VelocimetroSuite {
  TraceFunc trace;
  base::Duration pingDuration{};
  base::Duration downloadDuration{};
  base::Duration uploadDuration{};
  base::Duration preTestTimeout = std::chrono::seconds(30);
  base::Duration announcementTimeout = std::chrono::seconds(10);
  velocimetro::Tuning tuning;
  // Receives the measurement's phase messages as they come; may be empty.
  std::function<void(const std::string& message)> onPhase;
  // Receives the throughput so far while a transfer phase runs; may be empty.
  std::function<void(const std::string& phase, double mbps)> onSpeed;
};

// Steps 4 and 5: the pre-test of `url` and, when it answered at all, a speed
// test against the URL's scheme and host. The error is the pre-test's failure
// (also in the result's Error) or "URL inválida para teste de velocidade: "
// with the parser's message; a speed test never fails the step.
base::Outcome<report::VelocimetroResult> runVelocimetroSuite(const VelocimetroSuite& suite,
                                                             const std::string& url,
                                                             const std::string& sessionID,
                                                             const std::string& token);

// One measurement against `baseURL`, bracketed by the start and end
// announcements (whose failures are ignored); its phase messages go to the
// suite's onPhase.
velocimetro::Result runSpeedTest(const VelocimetroSuite& suite, const std::string& baseURL,
                                 const std::string& sessionID, const std::string& token);

}  // namespace kavrilo::diagnostics
