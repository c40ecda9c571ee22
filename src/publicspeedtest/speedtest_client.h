#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/speedtest/client.h"
#include "platform/speedtest/server.h"

namespace kavrilo::publicspeedtest {

using platform::speedtest::Server;
using platform::speedtest::User;

// The operations of the speed-test client facility that the public speed test
// uses, in the order it uses them (see platform::speedtest::Client).
class SpeedtestClient {
 public:
  virtual ~SpeedtestClient() = default;
  virtual base::Outcome<User> FetchUserInfo() = 0;
  virtual base::Outcome<std::vector<Server>> FetchServers() = 0;
  virtual base::Outcome<std::vector<Server>> FindServer(
      const std::vector<Server>& servers, const std::vector<std::string>& preferredIDs) = 0;
  virtual base::Error PingTest(Server& server) = 0;
  virtual base::Error DownloadTest(Server& server) = 0;
  virtual base::Error UploadTest(Server& server) = 0;
};

// The service's public address.
inline constexpr std::string_view kServiceURL = "https://www.speedtest.net";

// "Kavrilo/<client version>": who is asking, so the service can tell.
std::string UserAgent();

// A client of the service at serviceURL with these options; an empty
// User-Agent becomes UserAgent().
std::unique_ptr<SpeedtestClient> NewServiceClient(std::string serviceURL,
                                                  platform::speedtest::ClientOptions options);

}  // namespace kavrilo::publicspeedtest
