/*
 * Carries out a velocimetro step in two stages: a pre-test through the suite's trace function,
 * then a measurement that starts only when the pre-test returned no error and the URL parses. The
 * measurement runs on the calling thread, between a start and an end request, while a second
 * thread hands its phase messages to the suite's callback. A progress queue links the two threads,
 * and closing it is what lets the second one finish.
 */
#include "diagnostics/velocimetro_suite.h"

#include <thread>

#include "base/gofmt.h"
#include "base/log.h"
#include "base/url_userinfo.h"
#include "platform/http/http_client.h"
#include "velocimetro/request.h"

namespace kavrilo::diagnostics {

namespace {

// Tells the server that a measurement starts or ends. The answer's body is
// left unread, and no failure matters.
void announce(const platform::HttpClient& client, const std::string& url,
              const std::string& sessionID, const std::string& token) {
  platform::HttpRequest request{.method = "GET", .url = url};
  if (!sessionID.empty()) request.headers.emplace_back("X-Test-Session-ID", sessionID);
  if (!token.empty()) request.headers.emplace_back("Authorization", "Bearer " + token);
  request.onHeaders = [](const platform::HttpResponse&) { return platform::BodyReading::kEnough; };
  client.Do(request);
}

}  // namespace

base::Outcome<report::VelocimetroResult> runVelocimetroSuite(const VelocimetroSuite& suite,
                                                             const std::string& url,
                                                             const std::string& sessionID,
                                                             const std::string& token) {
  report::VelocimetroResult result;
  auto [trace, traceErr] = suite.trace(url, suite.preTestTimeout, sessionID, token);
  // Stored before the error check, so timings gathered by a failed pre-test still reach the
  // report.
  result.Trace = trace;
  if (traceErr) {
    base::Logf("WARN: O teste de trace (pré-teste) para %s falhou: %v", base::WithoutUserinfo(url),
               traceErr);
    result.Error = traceErr.message();
    return {std::move(result), traceErr};
  }

  auto [baseURL, parseErr] = velocimetro::GetBaseURL(url);
  if (parseErr) {
    // The result holds the parser's bare message; only the returned error carries the prefix.
    result.Error = parseErr.message();
    return {std::move(result), base::Error(base::gofmt::sprintf(
                                   "URL inválida para teste de velocidade: %w", parseErr))};
  }
  result.Speed = runSpeedTest(suite, baseURL, sessionID, token);
  return {std::move(result), {}};
}

velocimetro::Result runSpeedTest(const VelocimetroSuite& suite, const std::string& baseURL,
                                 const std::string& sessionID, const std::string& token) {
  const platform::HttpClient announcements({.timeout = suite.announcementTimeout});
  const std::string address = baseURL + "/api/v1/speedtest";
  announce(announcements, address + "?phase=start", sessionID, token);

  velocimetro::ProgressQueue progress;
  // Runs onPhase on this thread; it borrows the queue and the suite by reference, so it must be
  // joined before either goes away.
  std::thread drain([&progress, &suite] {
    while (auto update = progress.Receive()) {
      if (suite.onPhase) suite.onPhase(update->Message);
    }
  });
  const velocimetro::Inputs inputs{.BaseURL = baseURL,
                                   .SessionID = sessionID,
                                   .Token = token,
                                   .PingDuration = suite.pingDuration,
                                   .DownloadDuration = suite.downloadDuration,
                                   .UploadDuration = suite.uploadDuration,
                                   .Progress = &progress,
                                   .OnSpeed = suite.onSpeed};
  velocimetro::Result speed;
  try {
    // The client closes the queue when it ends, which ends the drain.
    speed = velocimetro::Run(inputs, suite.tuning).value;
  } catch (...) {
    // The exception may have left the queue open, and join would then wait forever. Unwinding past
    // a thread still joinable would call std::terminate.
    progress.Close();
    drain.join();
    throw;
  }
  // Once this returns, every phase message has been delivered, ahead of the end request.
  drain.join();

  announce(announcements, address + "?phase=end", sessionID, token);
  return speed;
}

}  // namespace kavrilo::diagnostics
