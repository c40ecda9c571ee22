#pragma once

#include <curl/curl.h>

#include <optional>
#include <vector>

#include "platform/http/curl_handles.h"
#include "platform/speedtest/easy_request.h"

namespace kavrilo::platform::speedtest {

// Drives several transfers side by side on the calling thread through
// libcurl's multi interface. Connections stay in the loop's cache between
// transfers, so a handle added again reuses its server's open connection.
// The caller owns the easy handles; each must stay alive while added.
class TransferLoop {
 public:
  TransferLoop();
  TransferLoop(const TransferLoop&) = delete;
  TransferLoop& operator=(const TransferLoop&) = delete;
  // Takes out the handles still added, abandoning their transfers.
  ~TransferLoop();

  bool valid() const { return multi_ != nullptr; }

  // Starts a transfer; false when libcurl refuses it.
  bool Add(CURL* easy);
  // Abandons a transfer still running.
  void Remove(CURL* easy);

  struct Finished {
    CURL* easy;
    CURLcode result;
  };
  // Runs the transfers until one of them ends (it is then taken out of the
  // loop) or the deadline passes (nothing).
  std::optional<Finished> Next(Clock::time_point deadline);

  int active() const { return static_cast<int>(added_.size()); }

 private:
  std::optional<Finished> takeFinished();

  MultiHandle multi_;
  std::vector<CURL*> added_;
};

}  // namespace kavrilo::platform::speedtest
