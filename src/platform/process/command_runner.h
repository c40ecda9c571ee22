#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/time.h"

namespace kavrilo::platform {

enum class OutputCapture {
  kSeparate,    // stdout and stderr each into their own text
  kCombined,    // both streams into stdoutText, interleaved as written
  kStdoutOnly,  // stderr goes to /dev/null
};

// The most a run keeps of each output stream. A hundred pings, thirty
// traceroute hops, a routing table or an iostat report are a few kilobytes;
// beyond the limit the output is still read, so the child never blocks, but
// dropped.
inline constexpr std::size_t kOutputLimit = 1 << 20;

// How long a run still reads the output pipes after the program itself has
// exited, before it kills the program's process group as on a time-out. A
// background process the program left behind with its output (a ping whose
// helper lingers) would otherwise hold the run for as long as it lives.
inline constexpr base::Duration kExitGrace = std::chrono::seconds(1);

// How long a run still waits for the output pipes to close after killing the
// process group. A process that left the group (setsid) may hold them open
// for as long as it likes.
inline constexpr base::Duration kKillGrace = std::chrono::seconds(1);

// The tool's own settings that may carry a secret: the server API token, and
// the server addresses, which may hold a user name and password. No command
// the tool runs needs them, so a child never inherits them (RunOptions's
// extraEnv can still hand one on deliberately).
inline constexpr std::array<std::string_view, 5> kWithheldVariables = {
    "KAVRILO_API_KEY", "KAVRILO_SERVER_API", "KAVRILO_PUBLIC_URL", "KAVRILO_ESTADUAL_URL",
    "STATUS_PAGE_API_URL"};

struct RunOptions {
  // "NAME=value" entries added to the inherited environment (which lacks
  // kWithheldVariables); a name that is already set takes the value given here.
  std::vector<std::string> extraEnv;
  std::string workingDir;    // empty: the caller's working directory
  base::Duration timeout{};  // zero: wait as long as it takes
  OutputCapture capture = OutputCapture::kSeparate;
  std::size_t outputLimit = kOutputLimit;  // bytes kept of each stream
};

struct RunResult {
  int exitCode = -1;       // -1 when the program did not start or was ended by a signal
  std::string stdoutText;  // with OutputCapture::kCombined, both streams
  std::string stderrText;  // empty unless OutputCapture::kSeparate
  bool timedOut = false;   // the time-out passed and the process group was killed
  bool truncated = false;  // a stream wrote more than RunOptions::outputLimit
};

// Runs `program` with `args` (argv[1..]) directly, never through a shell. A
// program without '/' is looked up with LookPath first; its argv[0] is the
// name as given. Standard input is /dev/null. The child leads a process group
// of its own, so a time-out kills it together with everything it started
// (SIGKILL to the whole group). When the program exits while its pipes are
// still held open, the group is killed the same way kExitGrace later (the
// exit status stays the program's, timedOut stays false). After a kill the
// run waits at most kKillGrace for the output pipes to close. Descriptors other than 0, 1 and 2
// are never passed on to the child. While it runs, the group is recorded so
// that KillChildrenOnTermination can end it (child_groups.h).
//
// The error is empty only when the program exited with status 0. Otherwise
// the value still holds everything captured and the error says why:
//   exit status 2                 non-zero exit (exitCode holds it)
//   signal: killed                ended by a signal, or by the time-out (timedOut set)
//   exec: "ping": executable file not found in $PATH
//   fork/exec /x/y: no such file or directory
//   chdir /x: no such file or directory
// Output is read as it comes, so a child writing megabytes never blocks.
// Returns once the child has ended and its output pipes are closed or given
// up (at most kExitGrace + kKillGrace after its exit). Safe to call from many
// threads at once.
base::Outcome<RunResult> Run(const std::string& program, const std::vector<std::string>& args,
                             const RunOptions& options);

// The command facility handed to probes, so tests can give them a fake.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;

  // As platform::LookPath.
  virtual base::Outcome<std::string> LookPath(std::string_view name) = 0;
  // As platform::Run.
  virtual base::Outcome<RunResult> Run(const std::string& program,
                                       const std::vector<std::string>& args,
                                       const RunOptions& options) = 0;
};

// The real runner (the functions above). It holds no state, so one instance
// may be shared by every thread.
std::unique_ptr<CommandRunner> MakeCommandRunner();

}  // namespace kavrilo::platform
