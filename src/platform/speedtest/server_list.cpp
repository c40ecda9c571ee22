#include "platform/speedtest/server_list.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>

#include "json/decode.h"
#include "platform/speedtest/client_config.h"

namespace kavrilo::platform::speedtest {
namespace {

constexpr double kEarthRadiusKm = 6371.0;

// A text member: a string as written, or a number as its text (ids and
// coordinates are sometimes sent as numbers). Absent or null gives an empty
// text; anything else (object, array, boolean) makes the entry unusable.
bool readText(const nlohmann::json& entry, const char* name, std::string& out) {
  const auto it = entry.find(name);
  if (it == entry.end() || it->is_null()) return true;
  if (it->is_string()) {
    out = it->get<std::string>();
    return true;
  }
  if (it->is_number()) {
    out = it->dump();
    return true;
  }
  return false;
}

bool isWebURL(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

// One entry as the service lists it (url, lat, lon, name, country, cc,
// sponsor, id, host; the listed distance is not read, since distances are
// computed from the user's own position). Nothing when it cannot be used.
std::optional<Server> readEntry(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  Server s;
  const bool readable = readText(entry, "url", s.URL) && readText(entry, "lat", s.Lat) &&
                        readText(entry, "lon", s.Lon) && readText(entry, "name", s.Name) &&
                        readText(entry, "country", s.Country) && readText(entry, "cc", s.CC) &&
                        readText(entry, "sponsor", s.Sponsor) && readText(entry, "id", s.ID) &&
                        readText(entry, "host", s.Host);
  if (!readable || !isWebURL(s.URL)) return std::nullopt;
  return s;
}

}  // namespace

base::Outcome<std::vector<Server>> ParseServerList(std::string_view json) {
  // A name in a broken encoding is no reason to lose the list.
  json::internal::Document document;
  if (base::Error err = document.Parse(json, {.replaceInvalidUTF8 = true})) {
    return {{}, base::Error("speedtest server list: " + err.message())};
  }
  const nlohmann::json& list = document.root().value();
  if (!list.is_array()) {
    return {
        {},
        base::Error("speedtest server list: expected array, got " + std::string(list.type_name()))};
  }
  // One odd entry says nothing about the others: it is skipped.
  std::vector<Server> servers;
  for (const nlohmann::json& entry : list) {
    if (auto server = readEntry(entry)) servers.push_back(std::move(*server));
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
