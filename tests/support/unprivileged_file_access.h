#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

namespace kavrilo::testing {

inline constexpr uid_t kNobody = 65534;

// File access as an unprivileged user for this thread while in scope, so that
// permissions and sticky directories refuse what they would refuse a user,
// even when the tests run as root. Changes nothing when they do not.
class UnprivilegedFileAccess {
 public:
  UnprivilegedFileAccess() {
    ::setfsgid(kNobody);
    ::setfsuid(kNobody);
  }
  UnprivilegedFileAccess(const UnprivilegedFileAccess&) = delete;
  UnprivilegedFileAccess& operator=(const UnprivilegedFileAccess&) = delete;
  ~UnprivilegedFileAccess() {
    ::setfsuid(::geteuid());
    ::setfsgid(::getegid());
  }
};

}  // namespace kavrilo::testing
