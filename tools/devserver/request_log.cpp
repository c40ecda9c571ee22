/*
 * Builds a log line from cleaned request fields first, then writes it under the lock, so lines
 * from several threads do not mix. The constructor settles which stream is used and whether the
 * destructor closes it.
 */
#include "devserver/request_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <stdexcept>
#include <string>

namespace kavrilo::devserver {
namespace {

constexpr std::size_t kFieldLimit = 256;

// An empty field becomes "-" so that a line keeps its number of columns, and "a b" becomes "a?b".
// The cast matters where char is signed: without it bytes from 0x80 up would be negative and be
// replaced too.
std::string field(const std::string& text) {
  if (text.empty()) return "-";
  std::string out = text.substr(0, kFieldLimit);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

std::string utcNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  char withMillis[48];
  std::snprintf(withMillis, sizeof withMillis, "%s.%03dZ", text, static_cast<int>(millis));
  return withMillis;
}

}  // namespace

RequestLog::RequestLog(const std::filesystem::path& file) {
  if (file.empty()) {
    out_ = stderr;
    return;
  }
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) out_ = fdopen(fd, "a");
  if (out_ == nullptr) {
    // The destructor does not run when the constructor throws, so the descriptor is closed here.
    if (fd >= 0) close(fd);
    throw std::runtime_error("cannot open the log " + file.string());
  }
  owned_ = true;
}

RequestLog::~RequestLog() {
  if (owned_) std::fclose(out_);
}

void RequestLog::Write(const httplib::Request& req, const httplib::Response& res) {
  const std::string line = utcNow() + " " + field(req.method) + " " +
                           field(req.get_header_value("Host")) + " " + field(req.target) + " " +
                           std::to_string(res.status) + "\n";
  std::lock_guard lock(mu_);
  std::fputs(line.c_str(), out_);
  std::fflush(out_);
}

}  // namespace kavrilo::devserver
