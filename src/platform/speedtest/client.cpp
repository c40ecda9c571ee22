/*
 * Measures a connection against test servers over HTTP: it reads the client's position, lists
 * servers, picks some by latency, then times ping, download and upload. The caller carries a
 * Server from step to step, and each test writes its figures into it. FetchUserInfo has to succeed
 * before FetchServers for the list to come sorted by distance. PingTest belongs before UploadTest,
 * which judges whether the link is quiet by the latency and jitter stored in the Server.
 */
#include "platform/speedtest/client.h"

#include <algorithm>
#include <numeric>

#include "base/gofmt.h"
#include "platform/speedtest/bulk_transfer.h"
#include "platform/speedtest/client_config.h"
#include "platform/speedtest/latency_probe.h"
#include "platform/speedtest/server_list.h"

namespace kavrilo::platform::speedtest {
namespace {

// Without a "?" or "#" the search gives npos and substr keeps the whole URL.
std::string withoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

std::string latencyURL(const Server& s) { return ServerDirectory(s.URL) + "latency.txt"; }

// Bytes per second, whereas the live rate passed to onSpeed is in Mbit/s: 1,250,000 here is 10
// there. An elapsed time of zero gives 0 instead of a division by zero.
double perSecond(std::uint64_t bytes, base::Duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  return seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
}

}  // namespace

// The query goes first, since a slash inside it would mislead rfind. The search for the path
// starts after "://"; otherwise a URL with only a host would be cut back to its scheme. A path of
// /a/upload.php?x=1 becomes /a/, and a missing path becomes "/".
std::string ServerDirectory(const std::string& serverURL) {
  const std::string url = withoutQuery(serverURL);
  const std::size_t scheme = url.find("://");
  const std::size_t pathStart = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (pathStart == std::string::npos) return url + "/";
  return url.substr(0, url.rfind('/') + 1);
}

Client::Client(std::string serviceURL, ClientOptions options)
    : serviceURL_(std::move(serviceURL)), options_(std::move(options)) {}

base::Outcome<User> Client::FetchUserInfo() {
  auto [text, err] = FetchText(serviceURL_ + "/speedtest-config.php", options_.userAgent,
                               options_.fetchTimeout, options_.fetchLimit);
  if (err) return {{}, err};
  auto parsed = ParseClientConfig(text);
  if (!parsed.error) {
    // Kept for FetchServers to sort by; a failed fetch or parse leaves an earlier position in
    // place.
    user_ = parsed.value;
    haveUser_ = true;
  }
  return parsed;
}

base::Outcome<std::vector<Server>> Client::FetchServers() {
  auto [text, err] = FetchText(serviceURL_ + "/api/js/servers?engine=js&limit=10",
                               options_.userAgent, options_.fetchTimeout, options_.serverListLimit);
  if (err) return {{}, err};
  auto parsed = ParseServerList(text);
  // The order matters later: FindServer probes only the head of the list.
  if (!parsed.error && haveUser_) SortByDistance(parsed.value, user_.Latitude, user_.Longitude);
  return parsed;
}

// Preferred servers come back in the order of their IDs, without a probe, so their Latency is not
// measured here. IDs missing from the list are skipped, and it is an error only when none is
// found.
base::Outcome<std::vector<Server>> Client::FindServer(
    const std::vector<Server>& servers, const std::vector<std::string>& preferredIDs) {
  if (servers.empty()) return {{}, base::Error("the server list is empty")};
  if (!preferredIDs.empty()) {
    std::vector<Server> chosen;
    for (const std::string& id : preferredIDs) {
      auto it =
          std::find_if(servers.begin(), servers.end(), [&](const Server& s) { return s.ID == id; });
      if (it != servers.end()) chosen.push_back(*it);
    }
    if (chosen.empty()) return {{}, base::Error("none of the preferred servers is in the list")};
    return {std::move(chosen), {}};
  }

  // At least one server and at most the whole list: a setting of 0 with ten servers still probes
  // one.
  std::vector<Server> candidates(
      servers.begin(),
      servers.begin() + std::min<std::size_t>(servers.size(), std::max(options_.candidates, 1)));
  std::vector<std::string> urls;
  for (const Server& s : candidates) urls.push_back(latencyURL(s));
  const auto probes = ProbeLatency(urls, {.warmUps = 0,
                                          .samples = options_.choiceSamples,
                                          .requestTimeout = options_.latencyTimeout,
                                          .deadline = Clock::now() + options_.choiceTimeout,
                                          .userAgent = options_.userAgent});
  std::vector<Server> answered;
  base::Error firstError;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // A silent server drops out; its error is reported only if no other server answers.
    if (probes[i].samples.empty()) {
      if (!firstError) firstError = probes[i].error;
      continue;
    }
    candidates[i].Latency = MeanLatency(probes[i].samples);
    answered.push_back(std::move(candidates[i]));
  }
  if (answered.empty()) {
    return {{}, base::wrapf("no test server answered: %w", firstError)};
  }
  // Stable, so servers with equal latency keep their order in the list.
  std::stable_sort(answered.begin(), answered.end(),
                   [](const Server& a, const Server& b) { return a.Latency < b.Latency; });
  return {std::move(answered), {}};
}

base::Error Client::PingTest(Server& server) {
  const auto probes =
      ProbeLatency({latencyURL(server)}, {.warmUps = 1,
                                          .samples = options_.pingSamples,
                                          .requestTimeout = options_.latencyTimeout,
                                          .deadline = Clock::now() + options_.pingTimeout,
                                          .userAgent = options_.userAgent});
  const LatencySamples& probe = probes.front();
  // On failure the server keeps its earlier latency and jitter.
  if (probe.samples.empty()) return probe.error;
  server.Latency = MeanLatency(probe.samples);
  server.Jitter = Jitter(probe.samples);
  return {};
}

base::Error Client::DownloadTest(Server& server) {
  const BulkCount count =
      DownloadFor(ServerDirectory(server.URL), {.connections = options_.connections,
                                                .duration = options_.downloadDuration,
                                                .userAgent = options_.userAgent,
                                                .onSpeed = speedFor("download")});
  // A failed connection matters only when nothing arrived at all; otherwise the bytes of the
  // others still give a speed.
  if (count.bytes == 0) {
    return count.firstError ? base::wrapf("nothing downloaded: %w", count.firstError)
                            : base::Error("nothing downloaded before the deadline");
  }
  server.DLSpeed = perSecond(count.bytes, count.elapsed);
  return {};
}

std::function<void(double)> Client::speedFor(const std::string& phase) const {
  // An empty function lets the transfer skip its rate reports; a wrapper around an empty callback
  // would throw when called.
  if (!options_.onSpeed) return {};
  return [onSpeed = options_.onSpeed, phase](double mbps) { onSpeed(phase, mbps); };
}

// Right after the download its backlog may still fill a deep queue on the
// way; the upload waits (up to a bound) until a latency answer comes back
// near the idle round trip, so that queue does not count against it.
void Client::waitForIdleLink(const Server& server) const {
  // Without a measured idle latency there is nothing to compare with, so the upload starts at
  // once.
  if (server.Latency <= base::Duration::zero() ||
      options_.idleWaitLimit <= base::Duration::zero()) {
    return;
  }
  // With 20 ms latency and 1 ms jitter the bound is 20 + 5 + 2 = 27 ms; with 4 ms jitter, twice
  // the jitter exceeds the quarter and it is 30 ms.
  const base::Duration bound = server.Latency + std::max(server.Latency / 4, 2 * server.Jitter) +
                               std::chrono::milliseconds(2);
  const auto until = Clock::now() + options_.idleWaitLimit;
  while (Clock::now() < until) {
    const auto probes =
        ProbeLatency({latencyURL(server)}, {.samples = 1,
                                            .requestTimeout = options_.latencyTimeout,
                                            .deadline = until,
                                            .userAgent = options_.userAgent});
    const LatencySamples& probe = probes.front();
    // No answer also ends the wait, so a failing probe does not hold up the upload.
    if (probe.samples.empty() || probe.samples.front() <= bound) return;
  }
}

base::Error Client::UploadTest(Server& server) {
  waitForIdleLink(server);
  // UploadFor appends its own "?x=" to the URL, so an existing query has to go first.
  const BulkCount count = UploadFor(withoutQuery(server.URL), {.connections = options_.connections,
                                                               .duration = options_.uploadDuration,
                                                               .userAgent = options_.userAgent,
                                                               .onSpeed = speedFor("upload")});
  if (count.bytes == 0) {
    return count.firstError ? base::wrapf("nothing uploaded: %w", count.firstError)
                            : base::Error("nothing uploaded before the deadline");
  }
  server.ULSpeed = perSecond(count.bytes, count.elapsed);
  return {};
}

}  // namespace kavrilo::platform::speedtest
