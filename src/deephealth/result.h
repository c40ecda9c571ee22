#pragma once

#include <cstdint>
#include <string>

#include "base/time.h"
#include "json/fields.h"

namespace kavrilo::deephealth {

// One counted request. ResponseTimeMs runs until the response headers (or the
// failure); StatusCode is 0 when no response arrived.
struct DeepHealthHitDetail {
  base::Time Timestamp;
  int64_t ResponseTimeMs = 0;
  int64_t StatusCode = 0;
  bool BodyMatch = false;
  bool IsUp = false;
  std::string Error;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("timestamp", r.Timestamp);
    f("response_time_ms", r.ResponseTimeMs);
    f("status_code", r.StatusCode);
    f("body_match", r.BodyMatch);
    f("is_up", r.IsUp);
    f("error", r.Error, json::kOmitEmpty);
  }
};

// The deep inspection of one endpoint: its hits in request order.
struct Result {
  std::string URL;
  json::List<DeepHealthHitDetail> Hits;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("url", r.URL);
    f("hits", r.Hits);
  }
};

}  // namespace kavrilo::deephealth
