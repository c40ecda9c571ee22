#pragma once

namespace kavrilo::platform {

// Temporary files that must not outlive the tool when SIGINT or SIGTERM ends
// it: the termination handler (KillChildrenOnTermination) removes them, as
// the owner's destructor would have on a normal exit.

// Remembers `path`. Returns the slot to pass to ForgetTemporaryFile, or -1
// when the table is full or the path too long (the file is then only left
// behind by an interrupted run, as before).
int RememberTemporaryFile(const char* path);

// Forgets the file in `slot` (no-op for -1). Call it after the file is
// removed or renamed, so an interruption in between still finds it.
void ForgetTemporaryFile(int slot);

// Unlinks every remembered file. Async-signal-safe.
void RemoveTemporaryFiles();

}  // namespace kavrilo::platform
