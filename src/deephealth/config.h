#pragma once

#include <string>

#include "base/time.h"

namespace kavrilo::deephealth {

// One endpoint of the deep inspection: fetched with GET, its 2xx body must
// contain ExpectedString (empty: no body check). A Timeout of 0 means the
// inspection's default per-request time-out.
struct Config {
  std::string URL;
  std::string ExpectedString;
  base::Duration Timeout{};
};

}  // namespace kavrilo::deephealth
