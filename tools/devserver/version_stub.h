#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavrilo::devserver {

// The smallest real program that passes for a client of `version`: a static
// Linux ELF executable, no interpreter and no libraries, that writes
// "<version>\n" to standard output and exits with status 0, whatever its
// arguments (so `<it> version` prints what the server announced). `arch` is
// the artefact name's processor, "amd64" or "arm64"; any other gives nothing.
// The development server publishes it as the client artefact, so an update
// installed from it goes through every check a real one does.
std::optional<std::string> VersionStubExecutable(std::string_view arch, std::string_view version);

}  // namespace kavrilo::devserver
