#pragma once

#include <string>

#include "preflight/capabilities.h"
#include "presenter/layout.h"
#include "report/analyzed_report.h"

// The sections of the text report that belong to no single probe. Each
// returns its lines, every one ending in '\n'.
namespace kavrilo::presenter {

// The title with the client version and platform between two rules as long
// as the title, then an empty line.
std::string formatPlatformHeader(const report::FullReport& report);

// The seven lines with the test identifier, locator, date, and the statuses.
std::string formatReportHeader(const report::AnalyzedReport& analyzed);

// The steps that were attempted and failed, or the single closing line of
// the report header when there are none.
std::string formatExecutionErrors(const report::FullReport& report);

// Where the fault sits: the verdict's sentence, segment, confidence and
// evidence, and the reasons of the overall status; empty for a document
// written before the verdict existed.
std::string formatDiagnosis(const report::Diagnosis& diagnosis);

// Etapa 0; empty when the step has no timing and no tool was found.
std::string formatPreflightResults(const preflight::Capabilities& capabilities,
                                   const StepTimings& timings);

// The box with the locator and the date to quote when opening a ticket.
std::string formatSupportBox(const report::AnalyzedReport& analyzed);

// The closing summary; repeats the test identifier when there is no locator.
std::string formatReportFooter(const report::AnalyzedReport& analyzed);

}  // namespace kavrilo::presenter
