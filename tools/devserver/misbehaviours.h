#pragma once

#include <string>
#include <vector>

namespace kavrilo::devserver {

// The peers' misbehaviours that --misbehave switches on.
struct Misbehaviours {
  bool velocimetroBusy = false;  // "velocimetro-429": every velocimetro request answered 429
  bool statusPageDown = false;   // "statuspage-503": every status page request answered 503
  int busyUploads = 0;           // "upload-503x<N>": the first N report uploads answered 503
};

// Switches on the misbehaviour called `name`; returns an error text naming
// the known ones when there is no such misbehaviour, else an empty text.
std::string SwitchOn(const std::string& name, Misbehaviours& into);

// The names SwitchOn knows, for help texts.
std::vector<std::string> MisbehaviourNames();

}  // namespace kavrilo::devserver
