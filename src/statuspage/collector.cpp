#include "statuspage/collector.h"

#include <chrono>

#include "base/gofmt.h"
#include "json/json.h"

namespace kavrilo::statuspage {

namespace {

bool isNormal(const std::string& status) {
  return status == "operational" || status == "OK" || status == "Normal";
}

}  // namespace

Collector NewCollector(std::string url) {
  return Collector{.URL = std::move(url),
                   .Client = platform::HttpClient({.timeout = std::chrono::seconds(5)})};
}

std::optional<Issue> filterTree(const std::string& name, const std::string& status,
                                const json::List<ServiceNode>& children) {
  std::vector<Issue> kept;
  if (children) {
    for (const auto& child : *children) {
      if (auto issue = filterTree(child.Name, child.Status, child.Children)) {
        kept.push_back(std::move(*issue));
      }
    }
  }
  if (isNormal(status) && kept.empty()) return std::nullopt;

  Issue issue{.Name = name, .Status = status, .Message = {}, .Children = {}};
  if (!kept.empty()) issue.Children = std::move(kept);
  return issue;
}

Snapshot Collector::Capture(std::string_view stepID) const {
  Snapshot snap;
  snap.StepID = std::string(stepID);
  snap.Timestamp = base::Now();
  snap.Issues.emplace();

  if (URL.empty()) {
    snap.GlobalState = "not_configured";
    return snap;
  }

  auto [response, err] = Client.Do({.method = "GET", .url = URL});
  if (err) {
    snap.GlobalState = "unreachable";
    snap.Error = base::gofmt::sprintf("falha de conexão: %v", err);
    return snap;
  }
  if (response.statusCode != 200) {
    snap.GlobalState = "unreachable";
    snap.Error = base::gofmt::sprintf("status page retornou HTTP %d", response.statusCode);
    return snap;
  }

  ZabbixResponse answer;
  if (auto decodeErr = json::Decode(response.body, answer)) {
    snap.GlobalState = "unreachable";
    snap.Error = base::gofmt::sprintf("falha ao decodificar JSON: %v", decodeErr);
    return snap;
  }

  snap.GlobalState = answer.GlobalState;
  if (answer.Groups) {
    for (const auto& group : *answer.Groups) {
      if (auto issue = filterTree(group.Name, group.Status, group.Children)) {
        snap.Issues->push_back(std::move(*issue));
      }
    }
  }
  return snap;
}

}  // namespace kavrilo::statuspage
