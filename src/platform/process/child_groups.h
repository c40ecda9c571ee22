#pragma once

#include <signal.h>
#include <sys/types.h>

namespace kavrilo::platform {

// The process groups of the children Run has started and not yet reaped, so
// that ending the tool does not leave ping or traceroute running for tens of
// seconds behind it.

// Blocks SIGINT and SIGTERM on the calling thread while a child is started
// and recorded, and counts the start as in flight so that the termination
// handler waits for it instead of missing the new group.
class ChildStart {
 public:
  ChildStart();
  ChildStart(const ChildStart&) = delete;
  ChildStart& operator=(const ChildStart&) = delete;
  ~ChildStart();

  // Records the group led by `pgid` (the child's pid). When the tool is
  // already ending, kills the group at once instead. Returns the slot to pass
  // to ForgetChildGroup, or -1 when the group could not be recorded (table
  // full, or killed at once).
  int Record(pid_t pgid);

 private:
  sigset_t saved_;
};

// Forgets the recorded group in `slot` (no-op for -1); call it before
// reaping the child, so a reused pid is never killed.
void ForgetChildGroup(int slot);

// Sends SIGKILL to every recorded group. Async-signal-safe.
void KillChildGroups();

// Marks the tool as ending (a group recorded from now on is killed at once),
// waits briefly for starts in flight, kills every recorded group and removes
// the temporary files of RememberTemporaryFile. Async-signal-safe; the
// termination handler and EndProcess both end through it.
void EndChildren();

// Installs handlers for SIGINT and SIGTERM that kill every recorded group,
// remove the temporary files of RememberTemporaryFile, and then end the
// process by the same signal, as if no handler were installed.
// Call once, early in main.
void KillChildrenOnTermination();

}  // namespace kavrilo::platform
