#pragma once

#include "report/full_report.h"
#include "report/status_indicator.h"

namespace kavrilo::analysis {

// How much one velocimetro run's latency grew while its transfers ran: the
// loaded median minus the idle latency, for the direction that grew more.
struct Bufferbloat {
  bool measured = false;  // a loaded sample exists in either direction
  double increaseMs = 0;
  double loadedMs = 0;             // that direction's loaded median
  double roundTripsPerMinute = 0;  // 60000 / loadedMs, 0 when not measured
};

Bufferbloat bufferbloatOf(const velocimetro::Result& speed);

// Good below 10 ms of increase, attention up to 60 ms, bad beyond; info when
// the run failed, did not run or took no loaded sample.
report::StatusIndicator gradeBufferbloat(const report::VelocimetroResult& run);

}  // namespace kavrilo::analysis
