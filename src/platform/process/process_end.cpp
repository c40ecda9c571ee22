/*
 * Ends or replaces the process, in both cases ending the children first and then flushing stdio,
 * because neither _exit nor a successful execv writes out buffered output.
 */
#include "platform/process/process_end.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/errno_text.h"
#include "platform/process/child_groups.h"

namespace kavrilo::platform {

void EndProcess(int status) {
  EndChildren();
  std::fflush(nullptr);
  // Skips atexit handlers and static destructors, which abandoned threads could otherwise race
  // with.
  _exit(status);
}

std::string RestartProcess(const std::string& executable, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  EndChildren();
  std::fflush(nullptr);
  ::execv(executable.c_str(), argv.data());
  return executable + ": " + ErrnoText(errno);
}

}  // namespace kavrilo::platform
