#include "platform/speedtest/server_list.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "json/decode.h"
#include "platform/speedtest/client_config.h"

namespace kavrilo::platform::speedtest {
namespace {

constexpr double kEarthRadiusKm = 6371.0;

// One entry as the service lists it.
struct ListedServer {
  std::string url;
  std::string lat;
  std::string lon;
  double distance = 0;
  std::string name;
  std::string country;
  std::string cc;
  std::string sponsor;
  std::string id;
  std::string host;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("url", r.url);
    f("lat", r.lat);
    f("lon", r.lon);
    f("distance", r.distance);
    f("name", r.name);
    f("country", r.country);
    f("cc", r.cc);
    f("sponsor", r.sponsor);
    f("id", r.id);
    f("host", r.host);
  }
};

bool isWebURL(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

}  // namespace

base::Outcome<std::vector<Server>> ParseServerList(std::string_view json) {
  std::vector<ListedServer> listed;
  if (base::Error err = json::Decode(json, listed)) {
    return {{}, base::Error("speedtest server list: " + err.message())};
  }
  std::vector<Server> servers;
  for (ListedServer& s : listed) {
    if (!isWebURL(s.url)) continue;
    servers.push_back(Server{
        .ID = std::move(s.id),
        .Name = std::move(s.name),
        .Country = std::move(s.country),
        .CC = std::move(s.cc),
        .Sponsor = std::move(s.sponsor),
        .Host = std::move(s.host),
        .URL = std::move(s.url),
        .Lat = std::move(s.lat),
        .Lon = std::move(s.lon),
    });
  }
  if (servers.empty()) return {{}, base::Error("speedtest server list: no usable test server")};
  return {std::move(servers), {}};
}

double GreatCircleKm(double lat1, double lon1, double lat2, double lon2) {
  constexpr double rad = std::numbers::pi / 180;
  const double dLat = (lat2 - lat1) * rad;
  const double dLon = (lon2 - lon1) * rad;
  // Haversine: well conditioned for the short distances that matter here.
  const double a =
      std::sin(dLat / 2) * std::sin(dLat / 2) +
      std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::sin(dLon / 2) * std::sin(dLon / 2);
  return 2 * kEarthRadiusKm * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

void SortByDistance(std::vector<Server>& servers, double lat, double lon) {
  for (Server& s : servers) {
    double sLat = 0;
    double sLon = 0;
    s.Distance = ParseCoordinate(s.Lat, 90, sLat) && ParseCoordinate(s.Lon, 180, sLon)
                     ? GreatCircleKm(lat, lon, sLat, sLon)
                     : -1;
  }
  std::stable_sort(servers.begin(), servers.end(), [](const Server& a, const Server& b) {
    if ((a.Distance < 0) != (b.Distance < 0)) return b.Distance < 0;
    return a.Distance < b.Distance;
  });
}

}  // namespace kavrilo::platform::speedtest
