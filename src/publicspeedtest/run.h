#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "publicspeedtest/result.h"
#include "publicspeedtest/speedtest_client.h"

namespace kavrilo::publicspeedtest {

// Receives the test's progress messages; may be empty.
using ProgressReceiver = std::function<void(std::string_view message)>;

// Makes the client at the start of a test.
using ClientFactory = std::function<std::unique_ptr<SpeedtestClient>()>;

// The public speed test against the service at kServiceURL with the client's
// default settings. Returns the result filled as far as the measurement got,
// also together with an error: a failure of the user information is only a
// logged warning; the server list, the choice and each test end the
// measurement with their error, keeping the figures measured before.
// Receives the rate so far of the download and upload tests ("download" or
// "upload", Mbit/s), for display; may be empty.
using SpeedReceiver = std::function<void(const std::string& phase, double mbps)>;

base::Outcome<Result> Run(const ProgressReceiver& progress, const SpeedReceiver& speed = {});

// The same with the client that newClient makes (tests point it elsewhere).
base::Outcome<Result> Run(const ProgressReceiver& progress, const ClientFactory& newClient);

}  // namespace kavrilo::publicspeedtest
