#pragma once

#include <httplib.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace kavrilo::devserver {

// The routes of one web site, matched on the request's path (query left
// out) by whole-path regular expressions in the order they were added. A
// site does not listen: a Listener or VirtualHosts hands requests to it, so
// the same site can be served on several listeners and under several names.
class Site {
 public:
  using Handler = httplib::Server::Handler;
  using ReaderHandler = httplib::Server::HandlerWithContentReader;

  // A pattern that matches exactly `path`, whatever characters it holds.
  static std::string Exactly(const std::string& path);

  // GET (and so HEAD).
  void Get(const std::string& pattern, Handler handler);
  // POST with the body left to the handler to read, or refuse, as it goes.
  void Post(const std::string& pattern, ReaderHandler handler);

  // Answers the request when a route matches it; false when none does.
  // `reader` is null for requests other than POST.
  bool Serve(const httplib::Request& req, httplib::Response& res,
             const httplib::ContentReader* reader) const;

 private:
  struct GetRoute {
    std::regex pattern;
    Handler handler;
  };
  struct PostRoute {
    std::regex pattern;
    ReaderHandler handler;
  };
  std::vector<GetRoute> get_;
  std::vector<PostRoute> post_;
};

}  // namespace kavrilo::devserver
