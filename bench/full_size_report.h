#pragma once

#include "json/fields.h"
#include "report/full_report.h"
#include "statuspage/snapshot.h"

// A report of the size a complete run produces, with plausible figures, for
// benchmarks of whatever reads a whole report (grading, encoding, rendering).
namespace kavrilo::bench {

// Every step ran: 25 quick health results (the built-in endpoints, the
// sanity check down), 9 deep health endpoints of 30 hits (a few failed), 6
// target pings, 5 traceroutes of 20 hops, 20 DNS lookups, 40 routes and 10
// interfaces. The same report every call.
report::FullReport FullSizeReport();

// The five status page captures of a complete run, two of them with issues.
json::List<statuspage::Snapshot> FullSizeSnapshots();

}  // namespace kavrilo::bench
