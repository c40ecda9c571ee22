#pragma once

#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

namespace kavrilo::devserver {

// One line per answered request, "<UTC time> <method> <Host> <target>
// <status>", to a file (appended) or standard error. Control characters and
// blanks inside a field are replaced, so a request cannot forge a line.
// Every member may be called from any thread.
class RequestLog {
 public:
  // Standard error when `file` is empty. Throws std::runtime_error when the
  // file cannot be opened.
  explicit RequestLog(const std::filesystem::path& file);
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;
  ~RequestLog();

  void Write(const httplib::Request& req, const httplib::Response& res);

 private:
  std::mutex mu_;
  std::FILE* out_ = nullptr;
  bool owned_ = false;
};

}  // namespace kavrilo::devserver
