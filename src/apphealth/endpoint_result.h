#pragma once

#include <string>

#include "base/time.h"
#include "json/fields.h"

namespace kavrilo::apphealth {

// The quick health outcome of one endpoint: Status "200 OK" for any HTTP
// answer, "DOWN" (all durations 0) when the request failed. Error is written
// even when empty.
struct EndpointResult {
  std::string URL;
  bool IsSanityCheck = false;
  std::string Status;
  std::string Error;
  base::Duration TotalTime{};
  base::Duration DNSLookup{};
  base::Duration TCPConnection{};
  base::Duration TLSHandshake{};
  base::Duration ServerProcessing{};
  base::Duration ContentTransfer{};

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("URL", r.URL);
    f("IsSanityCheck", r.IsSanityCheck);
    f("Status", r.Status);
    f("Error", r.Error);
    f("TotalTime", r.TotalTime);
    f("DNSLookup", r.DNSLookup);
    f("TCPConnection", r.TCPConnection);
    f("TLSHandshake", r.TLSHandshake);
    f("ServerProcessing", r.ServerProcessing);
    f("ContentTransfer", r.ContentTransfer);
  }
};

}  // namespace kavrilo::apphealth
