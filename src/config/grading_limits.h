#pragma once

#include <chrono>

#include "config/targets.h"

// The limits every grade is measured against, other than the three velocimetro
// records of targets.h. Unless a name says otherwise, a figure at or above a
// limit is worse (latencies, usage, loss); for rates a figure below a limit is
// worse.
namespace kavrilo::config {

// System metrics, in percent and milliseconds.
inline constexpr Limits kCPUUsageLimits{.Warn = 50, .Bad = 70};
inline constexpr Limits kMemoryUsageLimits{.Warn = 75, .Bad = 90};
inline constexpr Limits kDiskUsageLimits{.Warn = 90, .Bad = 95};
inline constexpr Limits kDiskLatencyLimits{.Warn = 20, .Bad = 50};
// A process at or above this processor share is listed as a heavy one.
inline constexpr double kHighCPUProcessPercent = 50;

// Pings, in whole milliseconds of the mean round trip.
inline constexpr Limits kGatewayLatencyLimits{.Warn = 5, .Bad = 20};
inline constexpr Limits kTargetLatencyLimits{.Warn = 200, .Bad = 400};
// A target losing more than this share of its echo requests (the share itself
// is tolerated) needs attention; one that lost them all is bad.
inline constexpr double kTargetLossTolerancePercent = 2;

// A lookup taking longer than this is slow.
inline constexpr std::chrono::milliseconds kSlowDNSLookup{200};

// Public speed test: ping and jitter in ms, rates in Mbit/s (lower is worse).
struct PublicSpeedtestLimits {
  Limits Ping, Jitter, Download, Upload;
};
inline constexpr PublicSpeedtestLimits kPublicSpeedtestLimits{
    .Ping = {.Warn = 100, .Bad = 200},
    .Jitter = {.Warn = 10, .Bad = 30},
    .Download = {.Warn = 50, .Bad = 20},
    .Upload = {.Warn = 20, .Bad = 10},
};

// Quick health phases, in whole milliseconds, and the shares of the counted
// endpoints (in percent) from which failures make the run bad and attention
// grades make it need attention.
struct AppHealthLimits {
  Limits DNSLookup, TCPConnection, TLSHandshake, TTFB;
  double CriticalFailurePercent = 0;
  double WarningPercent = 0;
};
inline constexpr AppHealthLimits kAppHealthLimits{
    .DNSLookup = {.Warn = 200, .Bad = 500},
    .TCPConnection = {.Warn = 300, .Bad = 600},
    .TLSHandshake = {.Warn = 700, .Bad = 1200},
    .TTFB = {.Warn = 900, .Bad = 1500},
    .CriticalFailurePercent = 10,
    .WarningPercent = 20,
};

// Responsiveness under load: how many milliseconds a velocimetro run's loaded
// latency may rise above its idle latency (good below Warn, attention up to
// Bad, bad beyond).
inline constexpr Limits kBufferbloatIncreaseLimits{.Warn = 10, .Bad = 60};

// Deep inspection: the mean response time of the successful hits, in ms.
inline constexpr Limits kDeepHealthResponseTimeLimits{.Warn = 800, .Bad = 1500};

}  // namespace kavrilo::config
