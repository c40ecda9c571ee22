#pragma once

#include <cstddef>

namespace kavrilo::app {

// Saved reports are a few hundred kilobytes; anything past this is not one.
// Every reader of a report document (render, analyze, the stub run, the page's
// formatting call) holds to this one limit.
inline constexpr std::size_t kMaxReportFileBytes = std::size_t{32} << 20;

}  // namespace kavrilo::app
