#pragma once

#include <string>

#include "devserver/site.h"

namespace kavrilo::devserver {

// The maker's status page API: GET `path` answers a service tree in which
// every group and service is operational, or 503 to every request when
// `unavailable`.
class StatusPage {
 public:
  StatusPage(const std::string& path, bool unavailable);

  const Site& site() const { return site_; }

 private:
  Site site_;
};

}  // namespace kavrilo::devserver
