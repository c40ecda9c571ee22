/*
 * Keeps GET and POST routes in two lists and gives a request to the first whose pattern matches
 * the whole path. Serve reads the lists without a lock, so routes have to be added before requests
 * arrive on other threads.
 */
#include "devserver/site.h"

namespace kavrilo::devserver {

std::string Site::Exactly(const std::string& path) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  // In the replacement "$&" stands for the matched character, so "/a.b" becomes "/a\.b".
  return std::regex_replace(path, special, R"(\$&)");
}

void Site::Get(const std::string& pattern, Handler handler) {
  get_.push_back({std::regex(pattern), std::move(handler)});
}

void Site::Post(const std::string& pattern, ReaderHandler handler) {
  post_.push_back({std::regex(pattern), std::move(handler)});
}

bool Site::Serve(const httplib::Request& req, httplib::Response& res,
                 const httplib::ContentReader* reader) const {
  if (req.method == "GET" || req.method == "HEAD") {
    for (const GetRoute& route : get_) {
      if (!std::regex_match(req.path, route.pattern)) continue;
      route.handler(req, res);
      return true;
    }
    return false;
  }
  if (req.method == "POST" && reader != nullptr) {
    for (const PostRoute& route : post_) {
      if (!std::regex_match(req.path, route.pattern)) continue;
      route.handler(req, res, *reader);
      return true;
    }
  }
  return false;
}

}  // namespace kavrilo::devserver
