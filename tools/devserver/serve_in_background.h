#pragma once

#include <httplib.h>

#include <string>
#include <thread>

namespace kavrilo::devserver {

// Runs the accept loop of `server`, already bound, on a thread of its own and
// returns that thread once connections are accepted (stop() is a no-op
// before then). Throws std::runtime_error(`failure`) when the loop ends
// without starting.
std::thread ServeInBackground(httplib::Server& server, const std::string& failure);

}  // namespace kavrilo::devserver
