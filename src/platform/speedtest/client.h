#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "platform/speedtest/server.h"

namespace kavrilo::platform::speedtest {

// How the client measures; the defaults are those of the product. Tests
// shorten the durations.
struct ClientOptions {
  std::string userAgent;  // sent with every request

  // Configuration and server list: each GET ends within fetchTimeout; the
  // configuration may bring at most fetchLimit bytes, the list (about 90
  // bytes a server, thousands of servers when the service ignores the limit
  // asked for) at most serverListLimit.
  base::Duration fetchTimeout = std::chrono::seconds(10);
  std::size_t fetchLimit = 1 << 20;
  std::size_t serverListLimit = std::size_t{8} << 20;

  // The default choice: the nearest candidates, each timed choiceSamples
  // times, all within choiceTimeout.
  int candidates = 5;
  int choiceSamples = 3;
  base::Duration choiceTimeout = std::chrono::seconds(5);

  // Ping test: one warm-up, then pingSamples answers, each within
  // latencyTimeout, all within pingTimeout.
  int pingSamples = 10;
  base::Duration latencyTimeout = std::chrono::seconds(2);
  base::Duration pingTimeout = std::chrono::seconds(10);

  // Download and upload tests: this many connections at once for this long.
  int connections = 4;
  base::Duration downloadDuration = std::chrono::seconds(10);
  base::Duration uploadDuration = std::chrono::seconds(10);
  // How long the upload may wait, after the download, for the link's queues
  // to drain (a latency answer near the idle round trip); 0 never waits.
  base::Duration idleWaitLimit = std::chrono::seconds(2);
  // Told "download" or "upload" and the rate so far (Mbit/s) while those
  // tests run; for display only. May be empty.
  std::function<void(const std::string& phase, double mbps)> onSpeed;
};

// A client of the public speed-test service at serviceURL (scheme, host and
// port, no trailing slash): its configuration at /speedtest-config.php, its
// server list at /api/js/servers?engine=js. Test servers are reached at the
// URLs the list gives, with their own scheme. Every request ends by a
// deadline. Not for use from several threads at once.
class Client {
 public:
  Client(std::string serviceURL, ClientOptions options);

  // The user's address, provider and position from the service's
  // configuration; kept for ordering the server list by distance.
  base::Outcome<User> FetchUserInfo();

  // The service's test servers, nearest first when the user's position is
  // known (FetchUserInfo succeeded), else in the service's order.
  base::Outcome<std::vector<Server>> FetchServers();

  // With preferred IDs: the listed servers with those IDs, in that order.
  // Without: the default choice, the nearest candidates (list order when no
  // distance is known) each timed with a few latency.txt requests, those that
  // answered, lowest latency first. Fails when nothing is left.
  base::Outcome<std::vector<Server>> FindServer(const std::vector<Server>& servers,
                                                const std::vector<std::string>& preferredIDs);

  // Sets the server's Latency (mean of the samples) and Jitter (mean absolute
  // difference of consecutive samples) from latency.txt requests on one
  // kept-alive connection, after a warm-up. Fails when no sample came.
  base::Error PingTest(Server& server);

  // Sets DLSpeed and ULSpeed in bytes per second: bytes moved over several
  // connections divided by the time the link carried them (from the phase's
  // first data to its end). Fail when nothing moved. The upload first waits,
  // within idleWaitLimit, for what the download left queued to drain.
  base::Error DownloadTest(Server& server);
  base::Error UploadTest(Server& server);

 private:
  void waitForIdleLink(const Server& server) const;
  std::function<void(double)> speedFor(const std::string& phase) const;

  std::string serviceURL_;
  ClientOptions options_;
  bool haveUser_ = false;
  User user_;
};

// Where a test server's files sit: its listed URL up to the last '/' of the
// path, query left out ("http://h:8080/speedtest/upload.php" gives
// "http://h:8080/speedtest/").
std::string ServerDirectory(const std::string& serverURL);

}  // namespace kavrilo::platform::speedtest
