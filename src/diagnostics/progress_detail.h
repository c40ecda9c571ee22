#pragma once

#include <string>

namespace kavrilo::diagnostics {

// What a running step is doing right now ("alvo 3/8", a phase, the current
// speed), for the user only: it comes after the step's "Executando..."
// record and before its "OK", and is never part of the report.
struct ProgressDetail {
  std::string StepID;
  std::string Detail;
  // The speed being measured right now in Mbps, or negative when the detail
  // carries none.
  double Mbps = -1;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("StepID", r.StepID);
    f("Detail", r.Detail);
    f("Mbps", r.Mbps);
  }

  friend bool operator==(const ProgressDetail&, const ProgressDetail&) = default;
};

}  // namespace kavrilo::diagnostics
