#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kavrilo::testing {

// How the client's standard streams are set up.
struct Streams {
  std::string stdinPath = "/dev/null";
  int stdinFd = -1;                   // when given, instead of stdinPath
  int stdoutFd = -2;                  // -2: /dev/null; -1: closed; otherwise duplicated
  int stderrFd = -2;                  // -2: a file, read back by Finish; otherwise duplicated
  std::vector<std::string> extraEnv;  // after the loopback addresses, overriding them
};

// The built client started in `dir` with every address it could reach on
// loopback (port 9 unless extraEnv says otherwise) and PATH=/usr/bin:/bin.
class SpawnedClient {
 public:
  SpawnedClient(const std::vector<std::string>& args, const std::filesystem::path& dir,
                const Streams& streams = {});
  pid_t pid() const { return pid_; }
  // Waits for the end: the exit status, or 128 + the signal that ended it.
  int Finish();
  // Standard error, when it went to a file; read once, after Finish.
  std::string stderrText();

 private:
  pid_t pid_ = -1;
  std::filesystem::path stderrPath_;
};

}  // namespace kavrilo::testing
