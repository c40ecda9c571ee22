#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "base/error.h"
#include "base/time.h"
#include "velocimetro/progress_update.h"
#include "velocimetro/result.h"
#include "velocimetro/retry.h"

namespace kavrilo::velocimetro {

// What one measurement is run with; the caller chooses all of it.
struct Inputs {
  std::string BaseURL;    // scheme and host of the server (GetBaseURL)
  std::string SessionID;  // sent with every test request when not empty
  std::string Token;      // bearer token, sent with every test request when not empty
  base::Duration PingDuration{};
  base::Duration DownloadDuration{};
  base::Duration UploadDuration{};
  ProgressQueue* Progress = nullptr;  // may be null; closed by Run when given
  // Told the throughput so far ("download" or "upload", Mbps) about twice a
  // second while a transfer phase runs, for the user only; may be empty.
  std::function<void(const std::string& phase, double mbps)> OnSpeed;
};

// The protocol's fixed intervals. The defaults are the product's; tests
// shorten them.
struct Tuning {
  base::Duration pingInterval = std::chrono::milliseconds(250);
  base::Duration addressTimeout = std::chrono::seconds(5);
  // The upload request may outlive the upload phase by this much.
  base::Duration uploadGrace = std::chrono::seconds(5);
  // Each test request may take the three phase durations plus this much.
  base::Duration clientGrace = std::chrono::seconds(20);
  RetryPolicy retry;
  // The longest wait before a throughput phase for the previous phase's
  // bytes to drain from the path.
  base::Duration idleWaitLimit = std::chrono::seconds(2);
};

// Measures the client's address as the server sees it, then latency, jitter
// and request loss, download and upload throughput, in that order, on the
// calling thread (the upload adds one writer thread of its own). A failing
// phase gives zero figures (loss 100 when the latency phase made no attempt)
// and the next one runs; the error is always success.
base::Outcome<Result> Run(const Inputs& inputs, const Tuning& tuning = {});

}  // namespace kavrilo::velocimetro
