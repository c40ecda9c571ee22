#pragma once

#include <string>

#include "base/time.h"

namespace kavrilo::platform::speedtest {

// The user as the service's configuration describes them. Lat and Lon are the
// texts as sent; Latitude and Longitude the numbers they parsed to.
struct User {
  std::string IP;
  std::string Isp;
  std::string Country;
  std::string Lat;
  std::string Lon;
  double Latitude = 0;
  double Longitude = 0;
};

// One test server of the service's list, with what the tests measured on it.
struct Server {
  std::string ID;
  std::string Name;
  std::string Country;
  std::string CC;
  std::string Sponsor;
  std::string Host;  // host and port, as listed
  std::string URL;   // its upload.php; the other endpoints sit beside it
  std::string Lat;
  std::string Lon;
  double Distance = -1;  // great-circle km from the user; negative when unknown

  base::Duration Latency{};  // mean of the latency samples
  base::Duration Jitter{};   // mean absolute difference of consecutive samples
  double DLSpeed = 0;        // bytes per second
  double ULSpeed = 0;        // bytes per second
};

}  // namespace kavrilo::platform::speedtest
