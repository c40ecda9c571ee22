#pragma once

#include "base/time.h"
#include "velocimetro/phases.h"

namespace kavrilo::velocimetro {

// The round trip below which the link counts as idle again: the latency
// phase's mean plus the larger of a quarter of it and twice its jitter, plus
// 2 ms for a busy machine.
base::Duration idleRoundTripBound(const LatencyFigures& idle);

// Before a throughput phase: sends latency requests one after another until
// one comes back within idleRoundTripBound, none answers, or
// Tuning::idleWaitLimit has passed. The previous phase's bytes still queued
// on the path (a download's backlog in a deep router queue drains for a
// good part of a second after its end) would otherwise hold back the next
// phase's connection and its acknowledgements, and count against it. Returns
// at once when the latency phase measured nothing to compare with.
void awaitIdleLink(const Session& session, const LatencyFigures& idle);

}  // namespace kavrilo::velocimetro
