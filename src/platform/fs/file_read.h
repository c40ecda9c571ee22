#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/error.h"

namespace kavrilo::platform {

enum class Streams {
  kRefuse,  // only regular files: opening never waits and reading always ends
  kAccept,  // FIFOs and pipes too (`analyze <(ssh host cat report.json)`): the
            // open waits for a writer and the read for the writer's end
};

// The whole content of a regular file (or, with Streams::kAccept, a FIFO or
// pipe) of at most `maxBytes` bytes. Failure: "open <path>: <reason>",
// "read <path>: <reason>", "<path> is not a regular file", or "<path> is
// larger than <maxBytes> bytes"; the value is then empty.
base::Outcome<std::string> ReadFileLimited(const std::filesystem::path& path, std::size_t maxBytes,
                                           Streams streams = Streams::kRefuse);

}  // namespace kavrilo::platform
