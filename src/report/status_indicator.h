#pragma once

#include <string>
#include <string_view>

namespace kavrilo::report {

// A grade, stored and compared as its exact text; empty means "not graded".
using StatusIndicator = std::string;

// Where grades are combined, kStatusBad is worse than kStatusWarning, which is
// worse than kStatusGood.
inline constexpr std::string_view kStatusGood = "✅ Bom";
inline constexpr std::string_view kStatusWarning = "⚠️ Atenção";
inline constexpr std::string_view kStatusBad = "❌ Ruim";
// Not measured, skipped or failed to run.
inline constexpr std::string_view kStatusInfo = "ℹ️ Info";
// State network reachability (connectivity field only).
inline constexpr std::string_view kStatusReachable = "✅ Acessível";
// State network not reachable (state network fields only).
inline constexpr std::string_view kStatusUnreachable = "⚪️ Inacessível";
// Reachability verdicts disagree (connectivity and divergence fields only).
inline constexpr std::string_view kStatusDivergence = "⚠️ Divergência";

}  // namespace kavrilo::report
