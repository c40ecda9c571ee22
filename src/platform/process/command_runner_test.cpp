#include "platform/process/command_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/child_groups.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kavrilo::platform {
namespace {

using namespace std::chrono_literals;

RunOptions withCapture(OutputCapture capture) {
  RunOptions options;
  options.capture = capture;
  return options;
}

TEST(RunTest, CapturesOutputStatusAndEnvironment) {
  testing::TempDir dir;
  testing::ScopedEnv env;
  // Set in the parent so that one case can show extraEnv replacing an inherited value.
  env.Set("KAVRILO_INHERITED", "parent");

  RunOptions extraEnv;
  extraEnv.extraEnv = {"KAVRILO_EXTRA=hello", "KAVRILO_INHERITED=child"};
  RunOptions inDir;
  inDir.workingDir = dir.path().string();

  struct Case {
    std::string name;
    std::vector<std::string> args;  // for /bin/sh
    RunOptions options;
    std::string wantStdout, wantStderr;
    int wantExit;
    std::string wantError;
  };
  // Shared by the three capture cases, so their results differ by the capture mode alone.
  const std::string both = "printf out; printf err >&2";
  // In the environment case ${HOME+home} prints "home" only if HOME is set, which shows that the
  // other inherited variables survive. In the argument case "sh" becomes $0, and printf repeats
  // its format for each of the four remaining arguments, so an expanded $HOME or * would show up.
  const Case cases[] = {
      {"separate streams", {"-c", both}, {}, "out", "err", 0, ""},
      {"combined streams",
       {"-c", both},
       withCapture(OutputCapture::kCombined),
       "outerr",
       "",
       0,
       ""},
      {"stdout only", {"-c", both}, withCapture(OutputCapture::kStdoutOnly), "out", "", 0, ""},
      {"non-zero exit keeps the output",
       {"-c", "printf partial; printf why >&2; exit 2"},
       {},
       "partial",
       "why",
       2,
       "exit status 2"},
      {"ended by a signal",
       {"-c", "printf before; kill -TERM $$"},
       {},
       "before",
       "",
       -1,
       "signal: terminated"},
      {"extra environment added and overriding",
       {"-c", R"(printf '%s %s %s' "$KAVRILO_EXTRA" "$KAVRILO_INHERITED" "${HOME+home}")"},
       extraEnv,
       "hello child home",
       "",
       0,
       ""},
      {"working directory", {"-c", "pwd"}, inDir, dir.path().string() + "\n", "", 0, ""},
      {"stdin is empty, not inherited", {"-c", "cat; printf done"}, {}, "done", "", 0, ""},
      {"arguments are never interpreted by a shell",
       {"-c", R"(printf '%s|' "$@")", "sh", "a b", "$HOME", ";", "*"},
       {},
       "a b|$HOME|;|*|",
       "",
       0,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [result, error] = platform::Run("/bin/sh", c.args, c.options);
    EXPECT_EQ(result.stdoutText, c.wantStdout);
    EXPECT_EQ(result.stderrText, c.wantStderr);
    EXPECT_EQ(result.exitCode, c.wantExit);
    EXPECT_EQ(error.message(), c.wantError);
    EXPECT_EQ(error.failed(), !c.wantError.empty());
    EXPECT_FALSE(result.timedOut);
  }
}

// The server token and the server addresses (which may carry a password)
// never reach a command; other variables do, and an extra entry is passed on
// as asked.
TEST(RunTest, ChildrenDoNotInheritTheToolsSecrets) {
  testing::ScopedEnv env;
  for (const std::string_view name : kWithheldVariables) {
    env.Set(std::string(name), "http://user:secret@127.0.0.1:9");
  }
  env.Set("KAVRILO_VELOCIMETRO_DL_DUR", "3");
  RunOptions options;
  options.extraEnv = {"KAVRILO_API_KEY=given"};
  const auto [result, error] = platform::Run("/usr/bin/env", {}, options);
  ASSERT_FALSE(error) << error.message();
  const std::string listed = "\n" + result.stdoutText;
  EXPECT_EQ(listed.find("secret"), std::string::npos) << listed;
  EXPECT_NE(listed.find("\nKAVRILO_VELOCIMETRO_DL_DUR=3\n"), std::string::npos);
  EXPECT_NE(listed.find("\nKAVRILO_API_KEY=given\n"), std::string::npos);
  EXPECT_NE(listed.find("\nPATH="), std::string::npos);
}

TEST(RunTest, ProgramThatCannotStartIsNamed) {
  RunOptions badDir;
  badDir.workingDir = "/nonexistent-kavrilo-dir";
  struct Case {
    std::string program;
    RunOptions options;
    std::string wantError;
  };
  // Each case fails at a different step. The first name has no '/', so the lookup fails; the
  // second is a path, so starting it fails; the third program exists, so the error must come from
  // the working directory.
  const Case cases[] = {
      {"kavrilo-no-such-program",
       {},
       R"(exec: "kavrilo-no-such-program": executable file not found in $PATH)"},
      {"/nonexistent/kavrilo-prog",
       {},
       "fork/exec /nonexistent/kavrilo-prog: no such file or directory"},
      {"/bin/sh", badDir, "chdir /nonexistent-kavrilo-dir: no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const auto [result, error] = platform::Run(c.program, {}, c.options);
    EXPECT_EQ(error.message(), c.wantError);
    EXPECT_EQ(result.exitCode, -1);
  }
}

TEST(RunTest, ProgramIsFoundOnPath) {
  const auto [result, error] = platform::Run("printf", {"%s-%s", "a", "b"}, {});
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(result.stdoutText, "a-b");
}

// True once the process is gone or only a zombie waiting for its new parent.
bool processEnded(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text;
  // No readable line means that the process is gone.
  if (!std::getline(stat, text)) return true;
  // The line looks like "123 (sleep) Z 1 ...". The command name may itself contain ')', so the
  // search starts from the end, and the state letter follows the last one.
  const auto close = text.rfind(')');
  return close != std::string::npos && text.compare(close, 4, ") Z ") == 0;
}

TEST(RunTest, TimeOutKillsTheWholeProcessGroup) {
  RunOptions options;
  options.timeout = 200ms;
  // The shell starts one sleep in the background, prints its pid and becomes the second sleep
  // through exec. The group then holds the direct child and a grandchild, and the pid is the only
  // output.
  const auto [result, error] = platform::Run(
      "/bin/sh", {"-c", "sleep 30 >/dev/null 2>&1 & echo $!; exec sleep 30 >/dev/null 2>&1"},
      options);
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(error.message(), "signal: killed");
  EXPECT_EQ(result.exitCode, -1);

  const std::string grandchild = result.stdoutText.substr(0, result.stdoutText.find('\n'));
  ASSERT_FALSE(grandchild.empty());
  // Neither process holds the output pipes by then, so only the kill of the
  // whole group ends the grandchild before its 30 seconds; that may take a
  // moment to show.
  bool ended = false;
  // At most 500 * 10 ms = 5 s of sleeping, well short of 30 s, so the grandchild cannot pass by
  // ending on its own.
  for (int i = 0; i < 500 && !ended; ++i) {
    ended = processEnded(grandchild);
    if (!ended) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(ended) << "grandchild " << grandchild << " still running";
}

TEST(RunTest, LargeOutputOnBothStreamsDoesNotBlockAndIsCapped) {
  // Stderr is filled before anything goes to stdout, and both amounts exceed what a pipe holds, so
  // reading one stream to its end before the other would hang. Each is cut to 1,048,576 bytes.
  const auto [result, error] = platform::Run(
      "/bin/sh", {"-c", "head -c 3000000 /dev/zero >&2; head -c 5000000 /dev/zero; printf end"},
      {});
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(result.stderrText.size(), kOutputLimit);
  EXPECT_EQ(result.stdoutText.size(), kOutputLimit);
  EXPECT_TRUE(result.truncated);

  RunOptions small;
  // The limit applies to the stream, not to single writes: "12" and "3456" are kept as "1234".
  // Exactly four bytes fit, so the run after that must not count as truncated.
  small.outputLimit = 4;
  const auto [cut, cutError] = platform::Run("/bin/sh", {"-c", "printf 12; printf 3456"}, small);
  EXPECT_EQ(cut.stdoutText, "1234");
  EXPECT_TRUE(cut.truncated);
  const auto [whole, wholeError] = platform::Run("/bin/sh", {"-c", "printf 1234"}, small);
  EXPECT_EQ(whole.stdoutText, "1234");
  EXPECT_FALSE(whole.truncated);
}

// Descriptors a library opened without close-on-exec, and the test runner's
// own, never reach the child.
TEST(RunTest, ChildSeesOnlyTheStandardDescriptors) {
  // Opened without O_CLOEXEC, so a plain exec would hand it on to the child.
  const int leaked = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 3);
  // The final ":" keeps the shell from replacing itself with ls. $$ then names the waiting shell,
  // and the descriptor ls opens to read the directory does not appear in the list.
  const auto [result, error] = platform::Run("/bin/sh", {"-c", "ls /proc/$$/fd; :"}, {});
  close(leaked);
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(result.stdoutText, "0\n1\n2\n");
}

// A grandchild that left the group survives the time-out kill and keeps the
// output pipe open; the run gives up on the pipe instead of waiting for it.
TEST(RunTest, TimeOutDoesNotWaitForProcessesOutsideTheGroup) {
  testing::TempDir dir;
  const std::string pidFile = (dir.path() / "pid").string();
  RunOptions options;
  options.timeout = 100ms;
  const auto start = std::chrono::steady_clock::now();
  // setsid moves the first sleep into a session of its own, out of reach of the group kill, and it
  // inherits the output pipes. Its pid goes to a file so that the test can end it.
  const auto [result, error] = platform::Run(
      "/bin/sh", {"-c", "setsid sleep 30 & echo $! > \"$0\"; exec sleep 30", pidFile}, options);
  // About 1.1 s is expected: the 100 ms time-out plus the one second of kKillGrace.
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const std::string escaped = testing::ReadFile(pidFile);
  // The escaped sleep outlives the run by design, so it is ended here, before the checks.
  if (!escaped.empty()) kill(std::stoi(escaped), SIGKILL);

  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(error.message(), "signal: killed");
  // Without the grace limit the run lasts as long as the escaped sleep.
  EXPECT_LT(elapsed, 20s);
}

// A ping that prints its summary and exits, but leaves a helper in the
// background that still holds its standard output: the run ends with the
// ping's output and status shortly after the ping itself, and the helper is
// killed with the group.
TEST(RunTest, ExitedProgramIsNotHeldByABackgroundProcessKeepingItsOutput) {
  testing::TempDir bin;
  const auto fake = bin.WriteFile(
      "ping", "#!/bin/sh\nsleep 30 & echo \"helper $!\"\necho '1 packets transmitted'\nexit 1\n");
  ::chmod(fake.c_str(), 0755);
  testing::ScopedEnv env;
  env.Set("PATH", bin.path().string() + ":/usr/bin:/bin");

  for (const OutputCapture capture : {OutputCapture::kSeparate, OutputCapture::kCombined}) {
    SCOPED_TRACE(static_cast<int>(capture));
    const auto start = std::chrono::steady_clock::now();
    const auto [result, error] = platform::Run("ping", {"-c", "1"}, withCapture(capture));
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(error.message(), "exit status 1");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(result.timedOut);
    ASSERT_TRUE(result.stdoutText.starts_with("helper "));
    EXPECT_TRUE(result.stdoutText.ends_with("\n1 packets transmitted\n")) << result.stdoutText;
    // Without the grace the run lasts as long as the helper's 30 seconds.
    EXPECT_LT(elapsed, 20s);

    const std::string helper = result.stdoutText.substr(7, result.stdoutText.find('\n') - 7);
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
      ended = processEnded(helper);
      if (!ended) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(ended) << "helper " << helper << " still running";
    if (!ended) kill(std::stoi(helper), SIGKILL);
  }
}

// Starts `sh` writing its pid to a file and then sleeping, in a Run on its
// own thread; returns once the pid is there.
class SleepingChild {
 public:
  SleepingChild() {
    thread_ = std::thread([this] {
      outcome_ = platform::Run("/bin/sh", {"-c", "echo $$ > \"$0\"; exec sleep 30", pidFile_}, {});
    });
    // Waits for at most 1000 * 5 ms = 5 s of sleeping and then returns even without a pid, so the
    // test has to check pid() itself.
    for (int i = 0; i < 1000 && pid().empty(); ++i) std::this_thread::sleep_for(5ms);
  }
  // Destroying a joinable thread would terminate the test program. The child is killed before the
  // join, which could otherwise last the full 30 s. After finish() the thread is no longer
  // joinable and nothing is left to do.
  ~SleepingChild() {
    if (thread_.joinable()) {
      if (!pid().empty()) kill(std::stoi(pid()), SIGKILL);
      thread_.join();
    }
  }
  std::string pid() const {
    const std::string text = testing::ReadFile(pidFile_);
    // The newline marks a completely written pid; until it is there the result is empty, so a
    // partial number is never used.
    return text.ends_with('\n') ? text.substr(0, text.size() - 1) : "";
  }
  base::Outcome<RunResult> finish() {
    // The thread writes outcome_, so it may be read only after the join. A second call would join
    // a thread that is no longer joinable, which throws.
    thread_.join();
    return outcome_;
  }

 private:
  // Declared before pidFile_, whose initializer uses it.
  testing::TempDir dir_;
  std::string pidFile_ = (dir_.path() / "pid").string();
  base::Outcome<RunResult> outcome_;
  std::thread thread_;
};

TEST(ChildGroupsTest, KillChildGroupsEndsRunningChildren) {
  SleepingChild child;
  ASSERT_FALSE(child.pid().empty());
  // The child may write its pid before Run has recorded its group.
  for (int i = 0; i < 500 && !processEnded(child.pid()); ++i) {
    KillChildGroups();
    std::this_thread::sleep_for(10ms);
  }
  const auto [result, error] = child.finish();
  EXPECT_EQ(error.message(), "signal: killed");
  // The kill came from outside the run, so the message is the same as for a time-out but the flag
  // must stay unset.
  EXPECT_FALSE(result.timedOut);
}

// The real signal path, in a forked copy of this process so that the signal
// ends the copy and not the test.
TEST(ChildGroupsTest, TerminationSignalKillsChildrenAndEndsTheProcess) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    testing::TempDir dir;
    const std::string childPidFile = (dir.path() / "child").string();
    const pid_t tool = fork();
    ASSERT_GE(tool, 0);
    if (tool == 0) {
      KillChildrenOnTermination();
      platform::Run("/bin/sh", {"-c", "echo $$ > \"$0\"; exec sleep 30", childPidFile}, {});
      // Reached only if the signal did not end the copy. waitpid then reports a normal exit and
      // the check below fails; _exit keeps the copy from running the test program's exit handlers.
      _exit(0);
    }
    std::string childPid;
    for (int i = 0; i < 1000 && !childPid.ends_with('\n'); ++i) {
      std::this_thread::sleep_for(5ms);
      childPid = testing::ReadFile(childPidFile);
    }
    // The child must be running before the signal is sent, otherwise there would be nothing to
    // outlive the tool.
    ASSERT_TRUE(childPid.ends_with('\n'));
    kill(tool, sig);
    int status = 0;
    waitpid(tool, &status, 0);
    // The handler restores the default action and raises the signal again, so the parent must see
    // a death by that signal and not an exit status.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    // Drops the newline, because the pid becomes part of a /proc path.
    childPid.pop_back();
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
      ended = processEnded(childPid);
      if (!ended) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(ended) << "child " << childPid << " outlived the tool";
    // Leaves no sleeping process behind when the check has failed.
    if (!ended) kill(std::stoi(childPid), SIGKILL);
  }
}

TEST(RunTest, ConcurrentRunsKeepTheirOwnOutput) {
  constexpr int kRuns = 8;
  // Sized before the threads start, so each thread writes its own element and the vector never
  // reallocates.
  std::vector<std::string> outputs(kRuns);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRuns; ++i) {
    // The index is captured by value, since the loop changes it while the threads run.
    threads.emplace_back([i, &outputs] {
      outputs[i] = platform::Run("/bin/sh", {"-c", "printf %s \"$0\"", std::to_string(i)}, {})
                       .value.stdoutText;
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kRuns; ++i) EXPECT_EQ(outputs[i], std::to_string(i));
}

TEST(CommandRunnerTest, RealRunnerForwardsToTheSystem) {
  auto runner = MakeCommandRunner();
  EXPECT_EQ(runner->LookPath("sh").error.message(), "");
  // "sh" has no '/', so this also covers the lookup inside Run.
  const auto [result, error] = runner->Run("sh", {"-c", "printf ok"}, {});
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(result.stdoutText, "ok");
}

}  // namespace
}  // namespace kavrilo::platform
