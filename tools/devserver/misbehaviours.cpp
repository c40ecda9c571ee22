/*
 * Turns misbehaviour names into fields of a Misbehaviours; a call sets one field and leaves the
 * others alone, so several names can be switched on in the same struct.
 */
#include "devserver/misbehaviours.h"

#include <charconv>

namespace kavrilo::devserver {
namespace {

constexpr std::string_view kUploadPrefix = "upload-503x";
constexpr int kMaxBusyUploads = 1000;

}  // namespace

std::vector<std::string> MisbehaviourNames() {
  return {"velocimetro-429", "statuspage-503", "upload-503x2"};
}

std::string SwitchOn(const std::string& name, Misbehaviours& into) {
  if (name == "velocimetro-429") {
    into.velocimetroBusy = true;
    return {};
  }
  if (name == "statuspage-503") {
    into.statusPageDown = true;
    return {};
  }
  // upload-503x2 is the usual one; any count up to kMaxBusyUploads works.
  if (name.starts_with(kUploadPrefix)) {
    const char* first = name.data() + kUploadPrefix.size();
    const char* last = name.data() + name.size();
    int count = 0;
    const auto [end, err] = std::from_chars(first, last, count);
    // The rest of the name must be one whole number from 1 to 1000: "upload-503x2" gives 2, while
    // "upload-503x", "upload-503x0" and "upload-503x2a" end in the error text.
    if (err == std::errc() && end == last && first != last && count > 0 &&
        count <= kMaxBusyUploads) {
      into.busyUploads = count;
      return {};
    }
  }
  std::string known;
  for (const std::string& n : MisbehaviourNames()) known += (known.empty() ? "" : ", ") + n;
  return "unknown misbehaviour '" + name + "' (known: " + known + ")";
}

}  // namespace kavrilo::devserver
