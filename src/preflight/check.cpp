#include "preflight/check.h"

namespace kavrilo::preflight {

base::Outcome<Capabilities> Check(const Lookup& lookPath,
                                  const std::function<bool()>& routesReadable) {
  // A look-up's error (not found, or found only relative to the working
  // directory) just means the tool is unusable; its text is not kept.
  const auto found = [&](std::string_view name) { return !lookPath(name).error; };
  Capabilities caps;
  caps.CanPing = found("ping");
  caps.CanTraceroute = found("traceroute");
  caps.CanViewRoutes = routesReadable();
  return {caps, {}};
}

}  // namespace kavrilo::preflight
