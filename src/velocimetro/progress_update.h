#pragma once

#include <string>

#include "base/channel.h"

namespace kavrilo::velocimetro {

// One phase message of a measurement, for the user.
struct ProgressUpdate {
  std::string Phase;  // "init", "ping", "download" or "upload"
  std::string Message;
};

// Without a buffer: every update waits until the reader has taken it.
using ProgressQueue = base::Channel<ProgressUpdate>;

}  // namespace kavrilo::velocimetro
