/*
 * Builds a client's download name from its kind, system and processor; the processor is fixed at
 * compile time, and one without a name stops the build.
 */
#include "selfupdater/artefact.h"

#include "base/gofmt.h"

namespace kavrilo::selfupdater {

namespace {

#if defined(__x86_64__)
constexpr std::string_view kArch = "amd64";
#elif defined(__aarch64__)
constexpr std::string_view kArch = "arm64";
#else
#error "no artefact name for this processor"
#endif

}  // namespace

std::string_view BuildArch() { return kArch; }

std::string ArtefactName(std::string_view kind) {
  return base::gofmt::sprintf("kavrilo-%s-%s-%s", kind, BuildOS(), BuildArch());
}

}  // namespace kavrilo::selfupdater
