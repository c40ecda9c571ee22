/*
 * Decides whether a downloaded file can replace the client, with the cheap test first. The file's
 * format is checked before the file is run, then its `version` output is trimmed and compared with
 * the announced version. The first failure ends the check, and one lambda gives each failure the
 * same opening words.
 */
#include "selfupdater/new_executable.h"

#include <string>

#include "base/gofmt.h"
#include "platform/fs/executable_format.h"
#include "platform/process/command_runner.h"
#include "selfupdater/version.h"

namespace kavrilo::selfupdater {

namespace {

// `version` prints one line; anything longer is not a version.
constexpr std::size_t kMaxVersionOutput = 4096;

// Identical text agrees even when it does not parse as a version; otherwise both sides must parse.
// Build metadata does not count, so "1.2.0+a" matches "1.2.0+b".
bool sameVersion(std::string_view printed, std::string_view announced) {
  if (printed == announced) return true;
  auto [a, aErr] = ParseVersion(printed);
  auto [b, bErr] = ParseVersion(announced);
  return !aErr && !bErr && CompareVersions(a, b) == 0;
}

// Returns a view into `text`, so the caller's string must outlive it.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

base::Error CheckNewExecutable(const std::filesystem::path& file, std::string_view announcedVersion,
                               base::Duration runTimeout) {
  const auto invalid = [](const std::string& why) {
    return base::Error("o arquivo baixado não é um executável válido: " + why);
  };
  if (base::Error err = platform::CheckExecutableFile(file)) return invalid(err.message());

  auto [run, runErr] = platform::Run(file.string(), {"version"},
                                     {.timeout = runTimeout, .outputLimit = kMaxVersionOutput});
  if (runErr) {
    const std::string why =
        run.timedOut ? base::gofmt::sprintf("passou de %v", runTimeout) : runErr.message();
    return invalid("`version` falhou: " + why);
  }
  const std::string_view printed = trimmed(run.stdoutText);
  // Output cut at the limit is refused whatever its beginning says.
  if (run.truncated || !sameVersion(printed, announcedVersion)) {
    return invalid(base::gofmt::sprintf("`version` informa %q, mas o servidor anunciou %q",
                                        std::string(printed), std::string(announcedVersion)));
  }
  return {};
}

}  // namespace kavrilo::selfupdater
