#pragma once

#include "base/time.h"
#include "json/fields.h"

namespace kavrilo::apphealth {

// The timing breakdown of one GET. A phase that did not happen or was not
// observed is 0; ServerProcessing counts from the end of the TCP connect, so
// on HTTPS it includes the TLS handshake.
struct TraceResult {
  base::Duration TotalDuration{};
  base::Duration DNSLookup{};
  base::Duration TCPConnection{};
  base::Duration TLSHandshake{};
  base::Duration ServerProcessing{};
  base::Duration ContentTransfer{};

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("TotalDuration", r.TotalDuration);
    f("DNSLookup", r.DNSLookup);
    f("TCPConnection", r.TCPConnection);
    f("TLSHandshake", r.TLSHandshake);
    f("ServerProcessing", r.ServerProcessing);
    f("ContentTransfer", r.ContentTransfer);
  }
};

}  // namespace kavrilo::apphealth
