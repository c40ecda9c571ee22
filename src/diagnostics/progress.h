#pragma once

#include <cstdint>
#include <string>

namespace kavrilo::diagnostics {

// One progress message of a run. The page receives it under these member
// names, so they are part of the page's contract.
struct Progress {
  std::string StepID;
  std::string Message;  // the step's banner
  std::string Status;   // "Executando..." when the step starts, "OK" when it ended
  int64_t DurationMs = 0;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("StepID", r.StepID);
    f("Message", r.Message);
    f("Status", r.Status);
    f("DurationMs", r.DurationMs);
  }

  friend bool operator==(const Progress&, const Progress&) = default;
};

inline constexpr const char* kStatusRunning = "Executando...";
inline constexpr const char* kStatusDone = "OK";

}  // namespace kavrilo::diagnostics
