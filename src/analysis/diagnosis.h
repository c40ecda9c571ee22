#pragma once

#include "analysis/diagnosis_findings.h"
#include "report/diagnosis.h"

namespace kavrilo::analysis {

// Where the run's fault sits: the first rule of the verdict table that holds
// names the segment, its findings give the grade, the sentence and the
// evidence, and the agreement of the evidence gives the confidence. Pure: it
// reads nothing but its input and cannot fail.
report::Diagnosis Diagnose(const DiagnosisInput& input);

}  // namespace kavrilo::analysis
