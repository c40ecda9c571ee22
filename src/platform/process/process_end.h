#pragma once

#include <string>
#include <vector>

namespace kavrilo::platform {

// The one way out of the tool once it has started work that may have
// children or pending files, shared by the window and the command line.

// Ends the process with `status` after EndChildren and flushing standard
// output and error. Threads still running are abandoned where they stand.
[[noreturn]] void EndProcess(int status);

// Replaces the process with `executable` run with `args` (args[0] included),
// after EndChildren and flushing; descriptors not marked close-on-exec stay
// open. Returns only when the executable cannot be started, with the reason;
// the tool is then already ending and should end with EndProcess.
std::string RestartProcess(const std::string& executable, const std::vector<std::string>& args);

}  // namespace kavrilo::platform
