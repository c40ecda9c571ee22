/*
 * Builds the facilities for a real run: the platform's own metrics and command runner, and a
 * blocking sleep.
 */
#include "sysmetrics/facilities.h"

#include <thread>

namespace kavrilo::sysmetrics {

Facilities DefaultFacilities() {
  return Facilities{
      .host = platform::MakeHostMetrics(),
      .commands = platform::MakeCommandRunner(),
      .sleep = [](base::Duration d) { std::this_thread::sleep_for(d); },
  };
}

}  // namespace kavrilo::sysmetrics
