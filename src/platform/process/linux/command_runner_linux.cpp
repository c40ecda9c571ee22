#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/process/child_groups.h"
#include "platform/process/command_runner.h"
#include "platform/process/look_path.h"

extern char** environ;

namespace kavrilo::platform {

namespace {

// errno text in the lower-case form the rest of our messages use.
std::string errnoText(int err) {
  std::string text = strerrordesc_np(err) ? strerrordesc_np(err) : "unknown error";
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::string signalText(int sig) {
  std::string text = sigdescr_np(sig) ? sigdescr_np(sig) : "signal " + std::to_string(sig);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return "signal: " + text;
}

// Closes the descriptor it holds when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Both ends are close-on-exec, so a child spawned by another thread at the same
// moment cannot inherit them and keep our reads from ever seeing the end.
bool makePipe(Fd& readEnd, Fd& writeEnd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  readEnd.reset(fds[0]);
  writeEnd.reset(fds[1]);
  return true;
}

bool withheld(std::string_view entry) {
  const std::string_view name = entry.substr(0, entry.find('='));
  return std::find(kWithheldVariables.begin(), kWithheldVariables.end(), name) !=
         kWithheldVariables.end();
}

// The inherited environment without the withheld settings, plus the extra
// entries; for a name given more than once the last value wins, kept at the
// place of its last occurrence.
std::vector<std::string> childEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> all;
  for (char** entry = environ; entry && *entry; ++entry) {
    if (!withheld(*entry)) all.emplace_back(*entry);
  }
  all.insert(all.end(), extra.begin(), extra.end());

  std::vector<std::string> kept;
  std::set<std::string> seen;
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    const auto eq = it->find('=', 1);
    if (eq == std::string::npos || seen.insert(it->substr(0, eq)).second) kept.push_back(*it);
  }
  return {kept.rbegin(), kept.rend()};
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// The spawn attributes and file actions, released on every way out.
struct SpawnSetup {
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
};

// Reads what is available on `fd` into `out`, keeping at most `limit` bytes
// in it (the rest is read and dropped, flagging `truncated`); false once the
// writer side is gone (end of file or an error other than a retry).
bool drain(int fd, std::string& out, std::size_t limit, bool& truncated) {
  std::array<char, 65536> buffer;
  const ssize_t n = read(fd, buffer.data(), buffer.size());
  if (n > 0) {
    const auto got = static_cast<std::size_t>(n);
    const std::size_t room = limit - std::min(limit, out.size());
    out.append(buffer.data(), std::min(got, room));
    if (got > room) truncated = true;
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// Starts the child with stdin on /dev/null and its output on the write ends
// given (errWrite only for separate capture), leading a process group of its
// own so that a time-out can reach the grandchildren too.
base::Error spawnChild(const std::string& path, const std::string& program,
                       const std::vector<std::string>& args, const RunOptions& options,
                       const Fd& outWrite, const Fd& errWrite, pid_t& pid) {
  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, outWrite.get(), STDOUT_FILENO);
  switch (options.capture) {
    case OutputCapture::kSeparate:
      posix_spawn_file_actions_adddup2(&setup.actions, errWrite.get(), STDERR_FILENO);
      break;
    case OutputCapture::kCombined:
      posix_spawn_file_actions_adddup2(&setup.actions, outWrite.get(), STDERR_FILENO);
      break;
    case OutputCapture::kStdoutOnly:
      posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
      break;
  }
  if (!options.workingDir.empty()) {
    posix_spawn_file_actions_addchdir_np(&setup.actions, options.workingDir.c_str());
  }
  // Whatever a library opened without close-on-exec (sockets, files) stays
  // with us: the child gets its three standard streams only.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
  // Signal dispositions and mask reset, so the child does not inherit ours.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setflags(&setup.attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setsigmask(&setup.attr, &none);

  std::vector<std::string> argvTexts{program};
  argvTexts.insert(argvTexts.end(), args.begin(), args.end());
  std::vector<std::string> envTexts = childEnvironment(options.extraEnv);
  auto argv = pointers(argvTexts);
  auto envp = pointers(envTexts);

  const int err =
      posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
  if (err != 0) return base::Error("fork/exec " + path + ": " + errnoText(err));
  return {};
}

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline` for poll, at least 0.
int pollWait(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1 << 30));
}

// Reads the child's output until every writer has closed it and the child
// has ended. The whole group is killed once `timeout` (if any) has passed, or
// kExitGrace after the child itself ended while something it started still
// holds the pipes. After the kill, output still open kKillGrace later is
// abandoned. The child is left for the caller to reap, so its pid, and with
// it the group's id, cannot be reused while the group is killed.
base::Error collect(pid_t pid, Fd& pidFd, Fd& outRead, Fd& errRead, const RunOptions& options,
                    RunResult& result) {
  constexpr auto kNoDeadline = Clock::time_point::max();
  auto deadline =
      options.timeout > base::Duration::zero() ? Clock::now() + options.timeout : kNoDeadline;
  bool exited = false;
  bool killed = false;
  while (outRead.open() || errRead.open() || !exited) {
    if (deadline != kNoDeadline && Clock::now() >= deadline) {
      if (!killed) {
        kill(-pid, SIGKILL);
        killed = true;
        result.timedOut = !exited;
        deadline = Clock::now() + kKillGrace;
      } else {
        // The group is dead; only a process that left it can still hold the
        // pipes now, and it may do so for as long as it likes.
        outRead.reset();
        errRead.reset();
        deadline = kNoDeadline;
        if (exited) break;
      }
    }
    const int waitMs = deadline == kNoDeadline ? -1 : pollWait(deadline);

    std::array<pollfd, 3> fds{};
    std::array<Fd*, 3> owners{};
    nfds_t count = 0;
    for (Fd* fd : {&outRead, &errRead, &pidFd}) {
      if (!fd->open() || (fd == &pidFd && exited)) continue;
      fds[count] = pollfd{fd->get(), POLLIN, 0};
      owners[count++] = fd;
    }
    const int ready = poll(fds.data(), count, waitMs);
    if (ready < 0 && errno != EINTR) {
      const base::Error error("poll: " + errnoText(errno));
      kill(-pid, SIGKILL);
      return error;
    }
    for (nfds_t i = 0; ready > 0 && i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (owners[i] == &pidFd) {
        exited = true;
        // What the child started in the background may keep the pipes open
        // long after the child's own output is complete.
        if (!killed) deadline = std::min(deadline, Clock::now() + kExitGrace);
      } else if (!drain(fds[i].fd, owners[i] == &outRead ? result.stdoutText : result.stderrText,
                        options.outputLimit, result.truncated)) {
        owners[i]->reset();
      }
    }
  }

  return {};
}

}  // namespace

base::Outcome<RunResult> Run(const std::string& program, const std::vector<std::string>& args,
                             const RunOptions& options) {
  base::Outcome<RunResult> out;
  std::string path = program;
  if (program.find('/') == std::string::npos) {
    auto found = LookPath(program);
    if (found.error) {
      out.error = found.error;
      return out;
    }
    path = found.value;
  }
  if (!options.workingDir.empty()) {
    struct stat st {};
    const int err = stat(options.workingDir.c_str(), &st) != 0 ? errno
                    : S_ISDIR(st.st_mode)                      ? 0
                                                               : ENOTDIR;
    if (err != 0) {
      out.error = base::Error("chdir " + options.workingDir + ": " + errnoText(err));
      return out;
    }
  }

  Fd outRead, outWrite, errRead, errWrite;
  if (!makePipe(outRead, outWrite) ||
      (options.capture == OutputCapture::kSeparate && !makePipe(errRead, errWrite))) {
    out.error = base::Error("pipe: " + errnoText(errno));
    return out;
  }

  pid_t pid = 0;
  int groupSlot = -1;
  {
    ChildStart start;
    out.error = spawnChild(path, program, args, options, outWrite, errWrite, pid);
    if (!out.error) groupSlot = start.Record(pid);
  }
  outWrite.reset();
  errWrite.reset();
  if (out.error) return out;

  RunResult& result = out.value;
  Fd pidFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  if (!pidFd.open()) {
    const int err = errno;
    kill(-pid, SIGKILL);
    ForgetChildGroup(groupSlot);
    waitpid(pid, nullptr, 0);
    out.error = base::Error("pidfd_open: " + errnoText(err));
    return out;
  }

  out.error = collect(pid, pidFd, outRead, errRead, options, result);
  ForgetChildGroup(groupSlot);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (out.error) return out;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (result.timedOut) {
    out.error = base::Error(signalText(SIGKILL));
  } else if (WIFSIGNALED(status)) {
    out.error = base::Error(signalText(WTERMSIG(status)));
  } else if (result.exitCode != 0) {
    out.error = base::Error("exit status " + std::to_string(result.exitCode));
  }
  return out;
}

}  // namespace kavrilo::platform
