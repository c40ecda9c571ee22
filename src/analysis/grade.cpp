/*
 * Turns measured values into grades by comparing them with a pair of limits, and supplies the
 * severity order and millisecond rounding that graders share.
 */
#include "analysis/grade.h"

#include <chrono>
#include <string>

namespace kavrilo::analysis {

namespace {

// Grades other than bad and attention, such as info, rank with good.
int severity(std::string_view grade) {
  if (grade == report::kStatusBad) return 2;
  if (grade == report::kStatusWarning) return 1;
  return 0;
}

}  // namespace

report::StatusIndicator gradeHigherIsWorse(double value, const config::Limits& limits) {
  if (value >= limits.Bad) return std::string(report::kStatusBad);
  if (value >= limits.Warn) return std::string(report::kStatusWarning);
  return std::string(report::kStatusGood);
}

// A value on a limit gets the better grade here, while gradeHigherIsWorse gives it the worse one.
report::StatusIndicator gradeLowerIsWorse(double value, const config::Limits& limits) {
  if (value < limits.Bad) return std::string(report::kStatusBad);
  if (value < limits.Warn) return std::string(report::kStatusWarning);
  return std::string(report::kStatusGood);
}

// On a tie the first argument wins, so good against info stays good.
report::StatusIndicator worseOf(const report::StatusIndicator& a,
                                const report::StatusIndicator& b) {
  return severity(b) > severity(a) ? b : a;
}

// Truncates toward zero, so 1.9 ms becomes 1.
int64_t wholeMilliseconds(base::Duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

}  // namespace kavrilo::analysis
