#pragma once

#include <optional>
#include <string_view>

#include "base/time.h"
#include "json/fields.h"
#include "nethealth/network_health.h"

namespace kavrilo::nethealth {

// The round-trip figures of a ping run, as its summary line gives them.
struct RoundTrips {
  base::Duration min{};
  base::Duration avg{};
  base::Duration max{};
  base::Duration deviation{};
};

// The figures computed from the reply lines themselves ("time=0.276 ms",
// "tempo=0.276 ms"), duplicates left out, the way ping computes its summary
// (the deviation is the population standard deviation). Nothing when there
// is no reply line.
std::optional<RoundTrips> roundTripsFromReplies(std::string_view output);

// The ICMP errors that ping printed, one entry per sender and text in the
// order first seen: Linux's "From 192.0.2.9 icmp_seq=1 Destination Host
// Unreachable" (also "From name (address) ...", and Portuguese "De ..."), and
// the BSD "92 bytes from 192.0.2.9: Destination Host Unreachable". Absent
// when there is none. At most 16 entries, texts cut to 200 bytes.
json::List<ICMPError> icmpErrorsOf(std::string_view output);

}  // namespace kavrilo::nethealth
