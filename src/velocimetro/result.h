#pragma once

#include <string>

#include "base/time.h"
#include "json/fields.h"

namespace kavrilo::velocimetro {

// The client's address as the velocimetro server saw it. This client fills
// only the first three members.
struct NetworkMetadata {
  std::string DetectedIP;
  std::string XForwardedFor;
  std::string XRealIP;
  std::string ISP;
  std::string ASN;
  std::string City;
  std::string Region;
  std::string Country;
  std::string WhoisSource;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("detected_ip", r.DetectedIP);
    f("x_forwarded_for", r.XForwardedFor);
    f("x_real_ip", r.XRealIP);
    f("isp", r.ISP);
    f("asn", r.ASN);
    f("city", r.City);
    f("region", r.Region);
    f("country", r.Country);
    f("whois_source", r.WhoisSource);
  }
};

// The figures of one velocimetro measurement; rates in 10^6 bits per second.
struct Result {
  double PingMs = 0;
  double JitterMs = 0;
  double PacketLossPercent = 0;
  double DownloadMbps = 0;
  double UploadMbps = 0;
  base::Duration TotalDuration{};
  NetworkMetadata Metadata;
  // Latency while the download and the upload run (median and 90th
  // percentile of their round trips, ms; 0 without a sample): where the
  // access line queues, these rise far above PingMs.
  double LoadedLatencyDownloadMs = 0;
  double LoadedLatencyDownloadP90Ms = 0;
  double LoadedLatencyUploadMs = 0;
  double LoadedLatencyUploadP90Ms = 0;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("PingMs", r.PingMs);
    f("JitterMs", r.JitterMs);
    f("PacketLossPercent", r.PacketLossPercent);
    f("DownloadMbps", r.DownloadMbps);
    f("UploadMbps", r.UploadMbps);
    f("TotalDuration", r.TotalDuration);
    f("network_metadata", r.Metadata);
    f("LoadedLatencyDownloadMs", r.LoadedLatencyDownloadMs);
    f("LoadedLatencyDownloadP90Ms", r.LoadedLatencyDownloadP90Ms);
    f("LoadedLatencyUploadMs", r.LoadedLatencyUploadMs);
    f("LoadedLatencyUploadP90Ms", r.LoadedLatencyUploadP90Ms);
  }
};

}  // namespace kavrilo::velocimetro
