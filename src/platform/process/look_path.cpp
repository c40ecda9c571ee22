/*
 * Resolves a command name to a file by calling stat on candidates; nothing is opened or run. A
 * name with a slash is classified once, and each kind of failure gets its own message. A bare name
 * is joined to the PATH elements in turn, and unsuitable candidates are passed over silently, so a
 * failed search ends in one general message.
 */
#include "platform/process/look_path.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace kavrilo::platform {

namespace {

enum class Probe { kExecutable, kMissing, kDirectory, kNotExecutable };

Probe probe(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return Probe::kMissing;
  if (S_ISDIR(st.st_mode)) return Probe::kDirectory;
  // One execute bit of the three is enough, whoever the caller is: 0644 & 0111 is 0, 0744 & 0111
  // is 0100.
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0) return Probe::kNotExecutable;
  return Probe::kExecutable;
}

base::Error lookError(std::string_view name, std::string_view cause) {
  std::string text = "exec: \"";
  text.append(name);
  text += "\": ";
  text.append(cause);
  return base::Error(std::move(text));
}

std::string joinPath(std::string_view dir, std::string_view name) {
  if (dir == ".") return std::string(name);
  std::string path(dir);
  // back() needs a non-empty dir; LookPath turns an empty element into "." first.
  if (path.back() != '/') path += '/';
  path.append(name);
  return path;
}

}  // namespace

base::Outcome<std::string> LookPath(std::string_view name) {
  if (name.find('/') != std::string_view::npos) {
    const std::string path(name);
    switch (probe(path)) {
      case Probe::kExecutable:
        return {path, {}};
      case Probe::kMissing:
        return {{}, lookError(name, "stat " + path + ": no such file or directory")};
      case Probe::kDirectory:
        return {{}, lookError(name, "is a directory")};
      case Probe::kNotExecutable:
        return {{}, lookError(name, "permission denied")};
    }
  }

  const char* env = std::getenv("PATH");
  const std::string_view dirs = env ? env : "";
  // The <= lets a trailing colon yield a last empty element: for "/a:" start goes 0, 3, then 4,
  // which ends the loop.
  for (std::size_t start = 0; !dirs.empty() && start <= dirs.size();) {
    const auto colon = std::min(dirs.find(':', start), dirs.size());
    std::string_view dir = dirs.substr(start, colon - start);
    start = colon + 1;
    if (dir.empty()) dir = ".";

    std::string path = joinPath(dir, name);
    if (probe(path) != Probe::kExecutable) continue;
    if (path.front() != '/') {
      return {std::move(path),
              lookError(name, "cannot run executable found relative to current directory")};
    }
    return {std::move(path), {}};
  }
  return {{}, lookError(name, "executable file not found in $PATH")};
}

}  // namespace kavrilo::platform
