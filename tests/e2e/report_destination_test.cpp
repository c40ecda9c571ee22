// Where `run` and `analyze` write their report, through the built executable:
// links, places that cannot take the report, and the temporary file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/process/command_runner.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace kavrilo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::vector<std::string> loopbackEnv(const std::string& statusPageURL = "") {
  return {"STATUS_PAGE_API_URL=" + statusPageURL, "KAVRILO_SERVER_API=http://127.0.0.1:9",
          "KAVRILO_PUBLIC_URL=http://127.0.0.1:9", "KAVRILO_ESTADUAL_URL=http://127.0.0.1:9",
          "KAVRILO_API_KEY="};
}

// `kavrilo args...` in `workingDir`, or `program args...` when a wrapper is
// given (the wrapper's own arguments first).
platform::RunResult run(const std::vector<std::string>& args, const fs::path& workingDir,
                        const std::vector<std::string>& wrapper = {},
                        const std::string& statusPageURL = "") {
  std::vector<std::string> argv = wrapper;
  std::string program = KAVRILO_BINARY;
  if (!argv.empty()) {
    program = argv.front();
    argv.erase(argv.begin());
    argv.push_back(KAVRILO_BINARY);
  }
  argv.insert(argv.end(), args.begin(), args.end());
  auto [result, err] = platform::Run(
      program, argv, {.extraEnv = loopbackEnv(statusPageURL), .workingDir = workingDir.string()});
  return result;
}

std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A command line that runs the rest of its arguments in a mount namespace of
// its own, with `script` run first (its $1 is `place`); mounts made there
// never reach this machine's. Empty when this user cannot have one.
std::vector<std::string> inPrivateMounts(const std::string& script, const fs::path& place) {
  std::vector<std::string> unshare = {"unshare", "--mount"};
  if (::geteuid() != 0) unshare = {"unshare", "--user", "--map-root-user", "--mount"};
  std::vector<std::string> probe = unshare;
  probe.insert(probe.end(), {"true"});
  auto [tried, err] = platform::Run(probe.front(), {probe.begin() + 1, probe.end()}, {});
  if (tried.exitCode != 0) return {};
  unshare.insert(unshare.end(),
                 {"sh", "-c", script + " && shift && exec \"$@\"", "sh", place.string()});
  return unshare;
}

constexpr const char* kReadOnly = "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\"";

// The report is written when the run has something to write: no temporary
// file sits beside the destination while the steps run.
TEST(ReportDestination, NothingIsWrittenWhileTheRunGoesOn) {
  testing::TempDir dir;
  std::mutex mu;
  std::vector<std::set<std::string>> seen;
  testing::LoopbackServer page;
  page.server().Get("/api/status", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mu);
    seen.push_back(namesIn(dir.path()));
    res.set_content(R"({"global_state":"operational","groups":[]})", "application/json");
  });
  page.Start();

  auto result = run({"run", "--steps", "0", "--no-upload", "--output", "r.json"}, dir.path(), {},
                    page.url("/api/status"));
  ASSERT_EQ(result.exitCode, 0) << result.stderrText;
  std::lock_guard lock(mu);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), std::set<std::string>{}) << "at the run's start";
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"r.json"});
}

// As cp and curl -o do: a link is written through and stays a link, a
// dangling one included.
TEST(ReportDestination, ALinkIsWrittenThroughAndStaysALink) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    bool targetExists;
  };
  const Case cases[] = {
      {"run onto a link to a file", {"run", "--steps", "0", "--no-upload"}, true},
      {"run onto a dangling link", {"run", "--steps", "0", "--no-upload"}, false},
      {"analyze onto a link to a file", {"analyze", "../in.json"}, true},
      {"analyze onto a dangling link", {"analyze", "../in.json"}, false},
  };
  testing::TempDir source;
  ASSERT_EQ(
      run({"run", "--steps", "0", "--no-upload", "--output", "in.json"}, source.path()).exitCode,
      0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    fs::copy_file(source.path() / "in.json", dir.path() / "in.json");
    fs::create_directory(dir.path() / "work");
    fs::create_directory(dir.path() / "kept");
    if (c.targetExists) dir.WriteFile("kept/report.json", "old");
    fs::create_symlink("../kept/report.json", dir.path() / "work/out.json");

    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--output", "out.json"});
    auto result = run(args, dir.path() / "work");
    ASSERT_EQ(result.exitCode, 0) << result.stderrText;

    EXPECT_TRUE(fs::is_symlink(dir.path() / "work/out.json"));
    EXPECT_EQ(fs::read_symlink(dir.path() / "work/out.json"), "../kept/report.json");
    EXPECT_THAT(testing::ReadFile(dir.path() / "kept/report.json"), StartsWith("{\n  \"report\""));
    EXPECT_EQ(namesIn(dir.path() / "kept"), std::set<std::string>{"report.json"});
  }
}

// What `--output /dev/stdout > file` meets: a link of /proc naming the file
// that standard output is. The file gets the document; the link stays.
TEST(ReportDestination, ALinkToStandardOutputWritesTheFileItIs) {
  testing::TempDir dir;
  ASSERT_EQ(run({"run", "--steps", "0", "--no-upload", "--output", "in.json"}, dir.path()).exitCode,
            0);
  fs::create_symlink("/proc/self/fd/1", dir.path() / "stdout");
  auto result = run({"analyze", "in.json", "--output", "stdout"}, dir.path(),
                    {"sh", "-c", "exec \"$@\" > captured.json", "sh"});
  ASSERT_EQ(result.exitCode, 0) << result.stderrText;
  EXPECT_EQ(fs::read_symlink(dir.path() / "stdout"), "/proc/self/fd/1");
  EXPECT_EQ(testing::ReadFile(dir.path() / "captured.json"),
            testing::ReadFile(dir.path() / "in.json"));
}

// A place that cannot take the report is found before the run, which then
// does not start: the JSON of a whole run is never lost at its end.
TEST(ReportDestination, APlaceThatCannotTakeTheReportIsRefusedBeforeTheRun) {
  struct Case {
    std::string name;
    std::string cwd;  // under the test's directory
    std::vector<std::string> args;
    std::string wantWhere;  // named in the message, under the test's directory
  };
  const Case cases[] = {
      {"run in a read-only working directory", "ro", {"run", "--steps", "0"}, "ro"},
      {"run --output into a read-only directory",
       "rw",
       {"run", "--steps", "0", "--no-upload", "--output", "../ro/r.json"},
       ""},
      {"analyze --output into a read-only directory",
       "rw",
       {"analyze", "in.json", "--output", "../ro/r.json"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    fs::create_directory(dir.path() / "ro");
    fs::create_directory(dir.path() / "rw");
    dir.WriteFile("rw/in.json", "{}");
    std::vector<std::string> wrapper;
    if (::geteuid() == 0) {
      wrapper = inPrivateMounts(kReadOnly, dir.path() / "ro");
      if (wrapper.empty()) GTEST_SKIP() << "no mount namespace for this user";
      // The working directory must be entered after the mount.
      wrapper.insert(wrapper.end(), {"env", "-C", (dir.path() / c.cwd).string()});
    } else {
      ASSERT_EQ(::chmod((dir.path() / "ro").c_str(), 0555), 0);
    }
    auto result = run(c.args, dir.path() / c.cwd, wrapper);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.stdoutText, "");
    EXPECT_THAT(result.stderrText, StartsWith("kavrilo: não é possível gravar o relatório em "));
    EXPECT_EQ(std::count(result.stderrText.begin(), result.stderrText.end(), '\n'), 1)
        << result.stderrText;
    if (!c.wantWhere.empty()) {
      EXPECT_THAT(result.stderrText, HasSubstr((dir.path() / c.wantWhere).string()));
    }
    EXPECT_THAT(result.stderrText, ::testing::AnyOf(HasSubstr("read-only file system"),
                                                    HasSubstr("permission denied")));
    ::chmod((dir.path() / "ro").c_str(), 0700);
    EXPECT_EQ(namesIn(dir.path() / "ro"), std::set<std::string>{});
  }
}

// A write that fails midway (a file-size limit, a full disk) says why and
// leaves no partial file: with `ulimit -f` the process used to die of
// SIGXFSZ with its temporary file in place.
TEST(ReportDestination, AWriteThatFailsLeavesNoPartialFile) {
  testing::TempDir dir;
  ASSERT_EQ(run({"run", "--steps", "0", "--no-upload", "--output", "in.json"}, dir.path()).exitCode,
            0);
  ASSERT_GT(fs::file_size(dir.path() / "in.json"), 4096u);
  fs::create_directory(dir.path() / "out");
  // What is left in out/ is listed on standard output, where the command
  // itself writes nothing.
  const std::vector<std::string> thenList = {"sh", "-c",
                                             "\"$@\"; status=$?; ls -A out; exit $status", "sh"};
  struct Case {
    std::string name;
    std::vector<std::string> wrapper;
    std::string wantInError;
  };
  std::vector<std::string> fileSizeLimit = {"sh", "-c", "ulimit -f 4 && exec \"$@\"", "sh"};
  fileSizeLimit.insert(fileSizeLimit.end(), thenList.begin(), thenList.end());
  // One page of room, in a mount of this test's own.
  std::vector<std::string> fullDisk =
      inPrivateMounts("mount -t tmpfs -o size=4k kavrilo-test \"$1\"", dir.path() / "out");
  if (!fullDisk.empty()) fullDisk.insert(fullDisk.end(), thenList.begin(), thenList.end());
  std::vector<Case> cases = {{"file-size limit", fileSizeLimit, "file too large"}};
  // Without a mount namespace for this user, the full disk is not tried.
  if (!fullDisk.empty()) cases.push_back({"full disk", fullDisk, "no space left on device"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = run({"analyze", "in.json", "--output", "out/r.json"}, dir.path(), c.wrapper);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.stdoutText, "") << "left in out/";
    EXPECT_THAT(result.stderrText, HasSubstr(c.wantInError));
  }
}

}  // namespace
}  // namespace kavrilo
