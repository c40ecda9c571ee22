/*
 * Hands the process over to another executable through execv, which comes back only on failure.
 */
#include "platform/process/replace_process.h"

#include <unistd.h>

#include <cerrno>

#include "platform/errno_text.h"

namespace kavrilo::platform {

base::Error ReplaceProcess(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  // execv finds the end of the list by this null pointer.
  argv.push_back(nullptr);
  ::execv(path.c_str(), argv.data());
  return base::Error("exec " + path + ": " + ErrnoText(errno));
}

}  // namespace kavrilo::platform
