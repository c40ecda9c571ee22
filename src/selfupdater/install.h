#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

#include "base/error.h"
#include "base/time.h"
#include "selfupdater/new_executable.h"

namespace kavrilo::selfupdater {

inline constexpr base::Duration kDownloadTimeout = std::chrono::seconds(180);
inline constexpr std::size_t kMaxDigestBytes = 64 * 1024;

struct InstallOptions {
  // The executable to replace; empty means the running one.
  std::filesystem::path target;
  // Downloads beyond this size are refused.
  std::size_t maxArtefactBytes = std::size_t{512} * 1024 * 1024;
  // How long the new client may take to print its version.
  base::Duration versionRunTimeout = kVersionRunTimeout;
  // Told the artefact's bytes received so far, at most once per
  // kProgressStep and once at the end; may be empty.
  std::function<void(std::size_t received)> onProgress;
};

inline constexpr std::size_t kProgressStep = 512 * 1024;

// Downloads the current artefact of `kind` ("cli" or "gui") from
// baseURL/download/, checks it against the SHA-256 digest published beside
// it (exactly 64 lower-case hexadecimal digits) and that it is a client of
// the version baseURL/version announces (CheckNewExecutable), and puts it in
// place of the executable, keeping its permissions. The download is streamed
// into a temporary file beside the executable, which SIGINT and SIGTERM
// remove too; after any failure the old executable is unchanged. A second
// installation while one is under way is refused. The running process keeps
// its old code; the caller ends it after success. An executable that a
// system package installed (PackageUpdateCommand) is never replaced: the
// update is refused before any request, naming the package manager's command.
base::Error ApplyUpdate(std::string_view baseURL, std::string_view kind,
                        const InstallOptions& options = {});

}  // namespace kavrilo::selfupdater
