#include "netpeers/captive_portal.h"

#include <httplib.h>

#include <cstdio>

namespace kavrilo::netpeers {

namespace {

constexpr const char* kPage =
    "<!doctype html><html><head><title>Portal de acesso</title></head>"
    "<body><h1>Portal de acesso</h1><p>Entre para usar a rede.</p></body></html>";

}  // namespace

std::string ServePortal(const std::string& address, int port, const std::string& portalURL) {
  httplib::Server server;
  const auto answer = [&portalURL](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/portal") {
      res.set_content(kPage, "text/html; charset=utf-8");
      return;
    }
    res.status = 302;
    res.set_header("Location", portalURL);
    res.set_content("", "text/html");
  };
  const std::string any = ".*";
  server.Get(any, answer);
  server.Post(any, [&](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
  server.Put(any, answer);
  server.Delete(any, answer);
  server.Options(any, answer);
  if (!server.bind_to_port(address, port)) {
    return "cannot bind " + address + ":" + std::to_string(port);
  }
  std::printf("ready\n");
  std::fflush(stdout);
  server.listen_after_bind();
  return "the portal stopped";
}

}  // namespace kavrilo::netpeers
