#include "statuspage/collector.h"

#include <chrono>

#include "base/gofmt.h"
#include "json/json.h"

namespace kavrilo::statuspage {

namespace {

// The service tree of a real status page is a few kilobytes.
constexpr std::size_t kMaxAnswerBytes = 1 << 20;

// filterTree looks no deeper than this; a decoded answer never reaches it,
// because the decoder refuses documents nested that deep.
constexpr std::size_t kMaxTreeDepth = json::kMaxDepth;

bool isNormal(const std::string& status) {
  return status == "operational" || status == "OK" || status == "Normal";
}

std::optional<Issue> filterTreeAt(const std::string& name, const std::string& status,
                                  const json::List<ServiceNode>& children, std::size_t depth) {
  std::vector<Issue> kept;
  if (children && depth < kMaxTreeDepth) {
    for (const auto& child : *children) {
      if (auto issue = filterTreeAt(child.Name, child.Status, child.Children, depth + 1)) {
        kept.push_back(std::move(*issue));
      }
    }
  }
  if (isNormal(status) && kept.empty()) return std::nullopt;

  Issue issue{.Name = name, .Status = status, .Message = {}, .Children = {}};
  if (!kept.empty()) issue.Children = std::move(kept);
  return issue;
}

}  // namespace

Collector NewCollector(std::string url) {
  return Collector{.URL = std::move(url),
                   .Client = platform::HttpClient({.timeout = std::chrono::seconds(5)})};
}

std::optional<Issue> filterTree(const std::string& name, const std::string& status,
                                const json::List<ServiceNode>& children) {
  return filterTreeAt(name, status, children, 1);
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

  platform::HttpRequest request{.method = "GET", .url = URL};
  request.maxBodyBytes = kMaxAnswerBytes;
  // Only a 200 answer is read; any other is judged by its status alone.
  request.onHeaders = [](const platform::HttpResponse& head) {
    return head.statusCode == 200 ? platform::BodyReading::kContinue
                                  : platform::BodyReading::kEnough;
  };
  auto [response, err] = Client.Do(request);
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

  // The page is not ours: a stray Latin-1 byte or text after the JSON value
  // should not hide the state of every service.
  ZabbixResponse answer;
  base::Error decodeErr = response.bodyError;
  if (!decodeErr) {
    decodeErr =
        json::Decode(response.body, answer, {.replaceInvalidUTF8 = true, .firstValueOnly = true});
  }
  if (decodeErr) {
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
