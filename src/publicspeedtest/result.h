#pragma once

#include <string>

#include "json/fields.h"

namespace kavrilo::publicspeedtest {

// The client as the public speed test service sees it; Country is the chosen
// server's country.
struct ClientInfo {
  std::string IP;
  std::string Isp;
  std::string Country;
  std::string Lat;
  std::string Lon;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("ip", r.IP);
    f("isp", r.Isp);
    f("country", r.Country);
    f("lat", r.Lat);
    f("lon", r.Lon);
  }
};

// The result of step "public_speedtest". Error is set only by the runner for
// a step that was not selected, and left out when empty.
struct Result {
  ClientInfo ClientMetadata;
  std::string ServerName;
  std::string ServerHost;
  double PingMs = 0;
  double JitterMs = 0;
  double DownloadMbps = 0;
  double UploadMbps = 0;
  std::string Error;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("client_metadata", r.ClientMetadata);
    f("server_name", r.ServerName);
    f("server_host", r.ServerHost);
    f("ping_ms", r.PingMs);
    f("jitter_ms", r.JitterMs);
    f("download_mbps", r.DownloadMbps);
    f("upload_mbps", r.UploadMbps);
    f("error", r.Error, json::kOmitEmpty);
  }
};

}  // namespace kavrilo::publicspeedtest
