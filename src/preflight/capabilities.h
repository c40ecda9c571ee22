#pragma once

#include "json/fields.h"

namespace kavrilo::preflight {

// Which system tools this machine offers (step "preflight"). Written under the
// member names.
struct Capabilities {
  bool CanPing = false;
  bool CanTraceroute = false;
  bool CanViewRoutes = false;
  bool CanGetMac = false;
  bool CanPowerShell = false;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("CanPing", r.CanPing);
    f("CanTraceroute", r.CanTraceroute);
    f("CanViewRoutes", r.CanViewRoutes);
    f("CanGetMac", r.CanGetMac);
    f("CanPowerShell", r.CanPowerShell);
  }
};

}  // namespace kavrilo::preflight
