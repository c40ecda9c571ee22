/*
 * Parses the mount table and the list of file system types, and answers two questions from them:
 * which mounts sit on real devices, and which file system type a path is on. Both work on the
 * Partition list from parseMounts, whose order must be kept because later mounts can cover earlier
 * ones.
 */
#include "platform/hostmetrics/linux/mounts.h"

#include "platform/hostmetrics/linux/text_fields.h"

namespace kavrilo::platform {

namespace {

std::string unescapeMountField(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // The kernel writes a space in a path as \040, which decodes to 0 * 64 + 4 * 8 + 0 = 32. A
    // first digit of at most 3 keeps the value within one byte; other backslashes are copied
    // unchanged.
    const bool octal = field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
                       field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
                       field[i + 3] >= '0' && field[i + 3] <= '7';
    if (octal) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      // The loop's own increment passes the fourth character.
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool containsPath(std::string_view mountpoint, std::string_view path) {
  if (!path.starts_with(mountpoint)) return false;
  // A bare prefix is not enough: "/home" must not match "/homework". The equal-length test comes
  // first so that the index below stays inside the path.
  return path.size() == mountpoint.size() || mountpoint.ends_with('/') ||
         path[mountpoint.size()] == '/';
}

}  // namespace

std::vector<Partition> parseMounts(std::string_view text) {
  std::vector<Partition> mounts;
  for (std::string_view line : splitLines(text)) {
    const auto fields = splitFields(line);
    if (fields.size() < 3) continue;
    // Unescaping has to follow the split, or a decoded space would cut a path in two.
    mounts.push_back(
        {unescapeMountField(fields[0]), unescapeMountField(fields[1]), std::string(fields[2])});
  }
  return mounts;
}

std::set<std::string> parseFilesystems(std::string_view text) {
  std::set<std::string> types;
  for (std::string_view line : splitLines(text)) {
    const auto fields = splitFields(line);
    // A line with a single field has no nodev mark, so the type needs a block device.
    if (fields.size() == 1) {
      types.emplace(fields[0]);
    } else if (fields.size() == 2 && fields[0] == "nodev" && fields[1] == "zfs") {
      // zfs is marked nodev because it manages its devices itself, yet its data does live on
      // disks.
      types.emplace(fields[1]);
    }
  }
  return types;
}

std::vector<Partition> physicalPartitions(const std::vector<Partition>& mounts,
                                          const std::set<std::string>& deviceTypes) {
  std::vector<Partition> kept;
  for (const Partition& p : mounts) {
    if (p.device != "none" && deviceTypes.contains(p.fstype)) kept.push_back(p);
  }
  return kept;
}

std::string mountFstype(const std::vector<Partition>& mounts, std::string_view path) {
  const Partition* best = nullptr;
  for (const Partition& p : mounts) {
    if (!containsPath(p.mountpoint, path)) continue;
    // The longest mount point is the most specific. On equal length the later entry wins, since a
    // mount on the same point hides the earlier one.
    if (!best || p.mountpoint.size() >= best->mountpoint.size()) best = &p;
  }
  return best ? best->fstype : std::string();
}

}  // namespace kavrilo::platform
