#pragma once

#include <string>
#include <string_view>

#include "apphealth/trace_result.h"
#include "presenter/layout.h"
#include "publicspeedtest/result.h"
#include "report/analyzed_report.h"
#include "velocimetro/result.h"

// The sections of the services the user depends on (Etapas 3 to 7) and of the
// infrastructure seen on the status page. Each returns its lines, every one
// ending in '\n', or an empty text when its section is left out.
namespace kavrilo::presenter {

// Etapa 3: the aligned table of the quick check and the points of attention.
// The sanity-check entry is the one config::IsSanityCheckURL recognises.
std::string formatAppHealthResults(const json::List<report::AnalyzedEndpointResult>& endpoints,
                                   const StepTimings& timings);

// Etapa 4 for the label "Internet", Etapa 5 for any other ("Rede Estadual").
std::string formatVelocimetroResult(std::string_view label, const StepTimings& timings,
                                    const report::VelocimetroResult& result,
                                    const report::AnalysisResults& analysis);

// The request-timing block of a velocimetro section.
std::string formatTraceResults(std::string_view label, const apphealth::TraceResult& trace,
                               const report::AnalysisResults& analysis);

// The link-performance block of a velocimetro section.
std::string formatSpeedTestResults(std::string_view label, const velocimetro::Result& speed,
                                   const report::AnalysisResults& analysis);

// How much the run's latency rose under load, graded; empty for a document
// written before that grade existed.
std::string formatResponsiveness(std::string_view label, const velocimetro::Result& speed,
                                 const report::AnalysisResults& analysis);

// Etapa 6.
std::string formatPublicSpeedtest(const StepTimings& timings, const publicspeedtest::Result& result,
                                  const report::AnalysisResults& analysis);

// Etapa 7.
std::string formatDeepHealthResults(const StepTimings& timings,
                                    const report::AnalysisResults& analysis);

// The status page snapshots; empty when there is none.
std::string formatInfraStatus(const report::AnalyzedReport& analyzed);

// Appends one issue and its descendants, each level indented two blanks more.
void formatIssueTree(std::string& out, std::string_view indent, const statuspage::Issue& issue);

}  // namespace kavrilo::presenter
