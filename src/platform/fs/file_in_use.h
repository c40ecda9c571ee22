#pragma once

#include <filesystem>

namespace kavrilo::platform {

// A mark on a file this process has written and still stands by (a shared
// lock on it), so that another process's clean-up leaves the file alone. The
// mark goes with the object, or with the process.
class InUseMark {
 public:
  InUseMark() = default;
  // Takes over `fd`, which already holds the shared lock.
  explicit InUseMark(int fd) : fd_(fd) {}
  InUseMark(InUseMark&& other) noexcept;
  InUseMark& operator=(InUseMark&& other) noexcept;
  InUseMark(const InUseMark&) = delete;
  ~InUseMark();

 private:
  int fd_ = -1;
};

// Removes the file or link at `path` unless a running process marks it in
// use (InUseMark). A file that cannot be opened to look for the mark is left
// alone too. Returns whether it was removed.
bool RemoveUnlessInUse(const std::filesystem::path& path);

}  // namespace kavrilo::platform
