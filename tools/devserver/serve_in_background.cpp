/*
 * Starts the accept loop on a new thread and polls each millisecond until it runs or has ended.
 */
#include "devserver/serve_in_background.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace kavrilo::devserver {

std::thread ServeInBackground(httplib::Server& server, const std::string& failure) {
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([&server, ended] {
    server.listen_after_bind();
    *ended = true;
  });
  while (!server.is_running() && !*ended) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!server.is_running()) {
    // Destroying a joinable std::thread would end the process, so it is joined before the throw.
    thread.join();
    throw std::runtime_error(failure);
  }
  return thread;
}

}  // namespace kavrilo::devserver
