#pragma once

#include <string>
#include <string_view>

namespace kavrilo::selfupdater {

// The system and processor this client was built for, as artefact names
// spell them ("linux", "darwin"; "amd64", "arm64").
std::string_view BuildOS();
std::string_view BuildArch();

// "kavrilo-<kind>-<os>-<arch>": the name the server keeps the current client
// of that kind under, e.g. kavrilo-cli-linux-amd64. It carries no version.
std::string ArtefactName(std::string_view kind);

}  // namespace kavrilo::selfupdater
