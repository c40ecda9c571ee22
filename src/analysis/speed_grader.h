#pragma once

#include "publicspeedtest/result.h"
#include "report/analysis_results.h"
#include "report/full_report.h"

namespace kavrilo::analysis {

// Fills the nine grades of each velocimetro run. The Internet run is graded
// only when it measured something. The state network run is graded with
// looser limits when a VPN was detected; when it carries an error (failed or
// skipped) its six speed grades are info and its three pre-test phase grades
// stay empty. Each run's bufferbloat grade is info unless it took a loaded
// sample.
void gradeSpeed(const report::FullReport& report, const report::VPNAnalysisResult& vpn,
                report::AnalysisResults& results);

// Fills the four public speed test grades; all are info when the test was
// skipped (its Error is set) or failed (`stepFailed`: the measurement leaves
// Error empty and the figures it did not reach at 0, which must not read as
// a measured 0 Mbit/s).
void gradePublicSpeedtest(const publicspeedtest::Result& speedtest, bool stepFailed,
                          report::AnalysisResults& results);

}  // namespace kavrilo::analysis
