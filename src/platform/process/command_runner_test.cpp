#include "platform/process/command_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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
  const std::string both = "printf out; printf err >&2";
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

TEST(RunTest, ProgramThatCannotStartIsNamed) {
  RunOptions badDir;
  badDir.workingDir = "/nonexistent-kavrilo-dir";
  struct Case {
    std::string program;
    RunOptions options;
    std::string wantError;
  };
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
  if (!std::getline(stat, text)) return true;
  const auto close = text.rfind(')');
  return close != std::string::npos && text.compare(close, 4, ") Z ") == 0;
}

TEST(RunTest, TimeOutKillsTheWholeProcessGroup) {
  RunOptions options;
  options.timeout = 200ms;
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
  for (int i = 0; i < 500 && !ended; ++i) {
    ended = processEnded(grandchild);
    if (!ended) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(ended) << "grandchild " << grandchild << " still running";
}

TEST(RunTest, LargeOutputOnBothStreamsDoesNotBlock) {
  const auto [result, error] = platform::Run(
      "/bin/sh", {"-c", "head -c 3000000 /dev/zero >&2; head -c 5000000 /dev/zero; printf end"},
      {});
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(result.stderrText.size(), 3000000u);
  EXPECT_EQ(result.stdoutText.size(), 5000003u);
  EXPECT_EQ(result.stdoutText.substr(5000000), "end");
}

TEST(RunTest, ConcurrentRunsKeepTheirOwnOutput) {
  constexpr int kRuns = 8;
  std::vector<std::string> outputs(kRuns);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRuns; ++i) {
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
  const auto [result, error] = runner->Run("sh", {"-c", "printf ok"}, {});
  EXPECT_FALSE(error) << error.message();
  EXPECT_EQ(result.stdoutText, "ok");
}

}  // namespace
}  // namespace kavrilo::platform
