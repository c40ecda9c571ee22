#pragma once

#include <string>

#include "base/time.h"
#include "json/fields.h"

namespace kavrilo::statuspage {

// A status page node that is not in a normal state, or that has such a node
// below it. Message is never filled. Children holds only the kept children.
struct Issue {
  std::string Name;
  std::string Status;
  std::string Message;
  json::List<Issue> Children;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("name", r.Name);
    f("status", r.Status);
    f("message", r.Message);
    f("children", r.Children, json::kOmitEmpty);
  }
};

// One capture of the status page at a run step ("start", "nethealth",
// "apphealth", "deephealth" or "end"). GlobalState is the page's own state,
// "unreachable" or "not_configured"; Error says why a capture failed.
struct Snapshot {
  std::string StepID;
  base::Time Timestamp;
  std::string GlobalState;
  std::string Error;
  json::List<Issue> Issues;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("step_id", r.StepID);
    f("timestamp", r.Timestamp);
    f("global_state", r.GlobalState);
    f("error", r.Error, json::kOmitEmpty);
    f("issues", r.Issues);
  }
};

}  // namespace kavrilo::statuspage
