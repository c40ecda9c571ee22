/*
 * Puts the SpeedtestClient interface in front of the platform's speed-test client, so that callers
 * can be given another implementation. ServiceClient owns the platform client and forwards each
 * call unchanged, errors included. NewServiceClient is the way to get one, and it settles the
 * User-Agent before the client is built.
 */
#include "publicspeedtest/speedtest_client.h"

#include "config/settings.h"

namespace kavrilo::publicspeedtest {
namespace {

class ServiceClient final : public SpeedtestClient {
 public:
  ServiceClient(std::string serviceURL, platform::speedtest::ClientOptions options)
      : client_(std::move(serviceURL), std::move(options)) {}

  base::Outcome<User> FetchUserInfo() override { return client_.FetchUserInfo(); }
  base::Outcome<std::vector<Server>> FetchServers() override { return client_.FetchServers(); }
  base::Outcome<std::vector<Server>> FindServer(
      const std::vector<Server>& servers, const std::vector<std::string>& preferredIDs) override {
    return client_.FindServer(servers, preferredIDs);
  }
  base::Error PingTest(Server& server) override { return client_.PingTest(server); }
  base::Error DownloadTest(Server& server) override { return client_.DownloadTest(server); }
  base::Error UploadTest(Server& server) override { return client_.UploadTest(server); }

 private:
  platform::speedtest::Client client_;
};

}  // namespace

// One side of + must be a std::string, since a literal cannot be joined to another literal or a
// view.
std::string UserAgent() { return "Kavrilo/" + std::string(config::ClientVersion); }

std::unique_ptr<SpeedtestClient> NewServiceClient(std::string serviceURL,
                                                  platform::speedtest::ClientOptions options) {
  // Filled in before the options are moved into the client; a User-Agent that the caller has set
  // is kept.
  if (options.userAgent.empty()) options.userAgent = UserAgent();
  return std::make_unique<ServiceClient>(std::move(serviceURL), std::move(options));
}

}  // namespace kavrilo::publicspeedtest
