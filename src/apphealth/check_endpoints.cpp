#include "apphealth/check_endpoints.h"

#include <exception>
#include <string>
#include <thread>

#include "apphealth/trace.h"
#include "base/channel.h"
#include "base/gofmt.h"

namespace kavrilo::apphealth {
namespace {

// The worker of one endpoint: its result goes to `results`; a technical error
// is returned instead and nothing is delivered.
base::Error checkSingleEndpoint(const std::string& url, bool isSanityCheck, base::Duration timeout,
                                const std::string& sessionID,
                                base::Channel<EndpointResult>& results) {
  auto [trace, err] = RunTrace(url, timeout, sessionID, "");
  EndpointResult result{.URL = url, .IsSanityCheck = isSanityCheck};
  if (!err) {
    result.Status = "200 OK";
    result.TotalTime = trace.TotalDuration;
    result.DNSLookup = trace.DNSLookup;
    result.TCPConnection = trace.TCPConnection;
    result.TLSHandshake = trace.TLSHandshake;
    result.ServerProcessing = trace.ServerProcessing;
    result.ContentTransfer = trace.ContentTransfer;
  } else if (err.message().starts_with("TECHNICAL_ERROR")) {
    return err;
  } else {
    result.Status = "DOWN";
    result.Error = err.message();
  }
  results.Send(std::move(result));
  return {};
}

}  // namespace

base::Outcome<json::List<EndpointResult>> CheckEndpoints(
    const std::vector<config::EndpointConfig>& endpoints, base::Duration timeout) {
  if (endpoints.empty()) {
    return {std::nullopt, base::Error("nenhum endpoint configurado para o teste AppHealth")};
  }
  // Room for every endpoint, so no worker waits to deliver.
  base::Channel<EndpointResult> results(endpoints.size());
  base::Channel<base::Error> errors(endpoints.size());
  {
    // jthreads join when they go out of scope, also when starting a later
    // one throws.
    std::vector<std::jthread> workers;
    workers.reserve(endpoints.size());
    for (const config::EndpointConfig& endpoint : endpoints) {
      workers.emplace_back([&endpoint, timeout, &results, &errors] {
        base::Error err;
        try {
          err = checkSingleEndpoint(endpoint.URL, endpoint.SanityCheck, timeout, "", results);
        } catch (const std::exception& e) {
          // Out of memory or threads: the check cannot vouch for its results.
          err = base::wrapf("falha interna ao testar %s: %s", endpoint.URL, e.what());
        }
        if (err) errors.Send(std::move(err));
      });
    }
  }
  results.Close();
  errors.Close();

  if (std::optional<base::Error> first = errors.Receive()) return {std::nullopt, *first};
  std::vector<EndpointResult> delivered;
  delivered.reserve(endpoints.size());
  while (std::optional<EndpointResult> result = results.Receive()) {
    delivered.push_back(std::move(*result));
  }
  return {std::move(delivered), {}};
}

}  // namespace kavrilo::apphealth
