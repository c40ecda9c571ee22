#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/speedtest/server.h"

namespace kavrilo::platform::speedtest {

// Reads the service's JSON server list (an array of objects with url, lat,
// lon, distance, name, country, cc, sponsor, id, host). Text members may also
// be written as numbers. An entry that cannot be used (not an object, no
// http(s) url, a member that is an object, array or boolean) is left out; a
// list left with no server, or a text that is not a JSON array, is an error.
base::Outcome<std::vector<Server>> ParseServerList(std::string_view json);

// Great-circle distance in km between two positions in degrees, on a sphere
// of the Earth's mean radius.
double GreatCircleKm(double lat1, double lon1, double lat2, double lon2);

// Sets each server's Distance from the position and orders the list nearest
// first; servers whose coordinates do not parse keep a negative Distance and
// go last, in their listed order.
void SortByDistance(std::vector<Server>& servers, double lat, double lon);

}  // namespace kavrilo::platform::speedtest
