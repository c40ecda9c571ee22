#include "platform/fs/write_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/errno_text.h"
#include "platform/fs/change_protection.h"
#include "platform/fs/temporary_file.h"

namespace kavrilo::platform {

namespace {

// The system's own limit on the links followed in one lookup.
constexpr int kMaxLinks = 40;

constexpr const char* kProtectedDirectory = "the directory is immutable or append-only";

base::Error openError(const std::filesystem::path& path, const std::string& reason) {
  return base::Error("open " + path.string() + ": " + reason);
}

// What `path` names when followed, for a target that is not a regular file.
base::Error kindError(const std::filesystem::path& path, const struct stat& followed) {
  return openError(path, S_ISDIR(followed.st_mode) ? ErrnoText(EISDIR) : "not a regular file");
}

// Creating and removing a file is the one sure test that a directory takes
// new files: permissions, read-only mounts, attributes and security modules
// all have their say. Returns 0 or the errno.
int probeNewFile(const std::filesystem::path& directory) {
  const TemporaryFile probe = CreateTemporaryFile(directory, 0600);
  if (probe.fd < 0) return probe.error;
  ::close(probe.fd);
  ::unlink(probe.path.c_str());
  return 0;
}

}  // namespace

base::Error CheckTakesNewFiles(const std::filesystem::path& directory) {
  const std::string failure = "create file in " + directory.string() + ": ";
  if (ProtectedFromChange(directory)) return base::Error(failure + kProtectedDirectory);
  const int err = probeNewFile(directory);
  return err == 0 ? base::Error() : base::Error(failure + ErrnoText(err));
}

std::filesystem::path DirectoryOf(const std::filesystem::path& file) {
  const std::filesystem::path parent = file.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

base::Outcome<std::filesystem::path> ResolveWriteTarget(const std::filesystem::path& path) {
  std::filesystem::path current = path;
  struct stat entry {};
  for (int links = 0;; ++links) {
    if (::lstat(current.c_str(), &entry) != 0) {
      if (errno != ENOENT) return {{}, openError(path, ErrnoText(errno))};
      // Nothing at the end of the chain: a new file, unless the chain's text
      // only looked dangling and the system does reach something through it.
      struct stat followed {};
      if (current == path || ::stat(path.c_str(), &followed) != 0) return {current, {}};
      if (!S_ISREG(followed.st_mode)) return {{}, kindError(path, followed)};
      return {{}, openError(path, "the link's text does not name the file it points to")};
    }
    if (!S_ISLNK(entry.st_mode)) break;
    if (links == kMaxLinks) return {{}, openError(path, ErrnoText(ELOOP))};
    std::error_code ec;
    const std::filesystem::path text = std::filesystem::read_symlink(current, ec);
    if (ec) return {{}, openError(path, ErrnoText(ec.value()))};
    current = text.is_absolute() ? text : current.parent_path() / text;
  }
  if (!S_ISREG(entry.st_mode)) return {{}, kindError(path, entry)};
  if (current != path) {
    // A link of /proc may name a file other than the one it reaches.
    struct stat followed {};
    if (::stat(path.c_str(), &followed) != 0) return {{}, openError(path, ErrnoText(errno))};
    if (followed.st_dev != entry.st_dev || followed.st_ino != entry.st_ino) {
      return {{}, openError(path, "the link's text does not name the file it points to")};
    }
  }
  return {current, {}};
}

base::Error CheckReplaceable(const std::filesystem::path& path) {
  auto resolved = ResolveWriteTarget(path);
  if (resolved.error) return resolved.error;
  // A named variable, not a structured binding: the lambda below captures it.
  const std::filesystem::path target = std::move(resolved.value);
  const std::filesystem::path directory = DirectoryOf(target);

  // Checked first: a file made in an append-only directory could not be
  // renamed or removed again.
  if (ProtectedFromChange(directory)) return openError(target, kProtectedDirectory);
  if (const int err = probeNewFile(directory)) return openError(target, ErrnoText(err));

  struct stat file {};
  if (::lstat(target.c_str(), &file) != 0) return {};  // a new name replaces nothing
  const auto refused = [&](const std::string& reason) {
    return base::Error("replace " + target.string() + ": " + reason);
  };
  if (ProtectedFromChange(target)) return refused("the file is immutable or append-only");
  struct stat dir {};
  if (::stat(directory.c_str(), &dir) != 0) return {};
  // In a sticky directory only the file's owner, the directory's owner or a
  // privileged user may rename over the file.
  const uid_t user = FileAccessUser();
  if ((dir.st_mode & S_ISVTX) != 0 && user != 0 && file.st_uid != user && dir.st_uid != user) {
    return refused("the file belongs to another user in a sticky directory");
  }
  return {};
}

}  // namespace kavrilo::platform
