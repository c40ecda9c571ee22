#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kavrilo::selfupdater {

// A client version: an optional "v", numeric segments separated by points,
// an optional pre-release part (after a hyphen, or letters right after the
// numbers: 1.2.0-rc.1, 1.2rc1) and optional build metadata after "+".
struct Version {
  std::vector<uint64_t> Segments;
  std::vector<std::string> PreRelease;  // dot-separated identifiers; empty for a release
  std::string Metadata;                 // ignored when comparing
};

// Fails with `versão inválida: "text"` for anything else, the empty text
// included.
base::Outcome<Version> ParseVersion(std::string_view text);

// Semantic-version precedence: negative when a < b, 0 when equal, positive
// when a > b. Missing segments count as 0 (1.2 equals 1.2.0); a pre-release
// comes before its release; build metadata does not count.
int CompareVersions(const Version& a, const Version& b);

}  // namespace kavrilo::selfupdater
