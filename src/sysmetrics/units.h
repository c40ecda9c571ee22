#pragma once

namespace kavrilo::sysmetrics {

// Bytes to GB, where a GB is 2^30 bytes; the factor is exactly 2^-30, so
// 2^30 bytes give 1.0 with no rounding.
inline constexpr double kGBPerByte = 9.313225746154785e-10;

}  // namespace kavrilo::sysmetrics
