/*
 * Turns the service's XML configuration into a User whose coordinates are kept both as text and as
 * checked numbers. ParseClientConfig finds the client element and copies its attributes, then lets
 * ParseCoordinate decide whether the position is usable. A document without a usable position is
 * refused as a whole.
 */
#include "platform/speedtest/client_config.h"

#include <charconv>
#include <cmath>
#include <pugixml.hpp>

#include "base/gofmt.h"

namespace kavrilo::platform::speedtest {

bool ParseCoordinate(std::string_view text, double limit, double& out) {
  double v = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  // from_chars stops at the first character that does not fit, so ptr != end refuses "10x".
  // isfinite is needed for "nan", which compares false with the limit. On failure out keeps its
  // value.
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v) || std::abs(v) > limit) {
    return false;
  }
  out = v;
  return true;
}

base::Outcome<User> ParseClientConfig(std::string_view xml) {
  pugi::xml_document doc;
  // Entities and DOCTYPEs are neither expanded nor fetched by pugixml, so a
  // hostile document cannot reach files or grow in memory.
  const pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    return {{},
            base::Error(base::gofmt::sprintf("speedtest config: not XML: %s at offset %d",
                                             parsed.description(), parsed.offset))};
  }
  const pugi::xml_node client = doc.child("settings").child("client");
  if (!client) return {{}, base::Error("speedtest config: no settings/client element")};

  // pugixml gives an empty string for a missing attribute, so a missing lat or lon fails below,
  // while a missing ip, isp or country is accepted as empty.
  User user{
      .IP = client.attribute("ip").value(),
      .Isp = client.attribute("isp").value(),
      .Country = client.attribute("country").value(),
      .Lat = client.attribute("lat").value(),
      .Lon = client.attribute("lon").value(),
  };
  if (!ParseCoordinate(user.Lat, 90, user.Latitude) ||
      !ParseCoordinate(user.Lon, 180, user.Longitude)) {
    return {{},
            base::Error(base::gofmt::sprintf(
                "speedtest config: client coordinates do not parse: lat %q, lon %q", user.Lat,
                user.Lon))};
  }
  return {std::move(user), {}};
}

}  // namespace kavrilo::platform::speedtest
