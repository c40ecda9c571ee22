/*
 * Starts the client binary in a given directory with a small fixed environment, and collects its
 * exit status and standard error. The constructor builds the environment and arguments, queues the
 * stream changes for the child and spawns it. Finish reaps the process, and only after that does
 * stderrText have a complete file to read.
 */
#include "spawned_client.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace kavrilo::testing {

SpawnedClient::SpawnedClient(const std::vector<std::string>& args, const std::filesystem::path& dir,
                             const Streams& streams) {
  std::vector<std::string> env{"STATUS_PAGE_API_URL=http://127.0.0.1:9/status",
                               "KAVRILO_SERVER_API=http://127.0.0.1:9",
                               "KAVRILO_PUBLIC_URL=http://127.0.0.1:9",
                               "KAVRILO_ESTADUAL_URL=http://127.0.0.1:9",
                               "KAVRILO_API_KEY=",
                               "PATH=/usr/bin:/bin"};
  for (const std::string& setting : streams.extraEnv) {
    // The name keeps its '=', so "PATH=/x" replaces the PATH entry but would leave one named
    // "PATHS" alone. Each setting must therefore contain a '='.
    const std::string name = setting.substr(0, setting.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
    env.push_back(setting);
  }
  std::vector<std::string> argvText{KAVRILO_BINARY};
  argvText.insert(argvText.end(), args.begin(), args.end());
  // Pointers are taken only once both string vectors are complete, because growing a vector can
  // move its strings. Both arrays must end with a null pointer.
  std::vector<char*> argv, envp;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child performs these actions in the order they were added, so a relative stdinPath is
  // opened inside dir.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  if (streams.stdinFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, streams.stdinFd, 0);
  } else if (streams.stdinPath.empty()) {
    posix_spawn_file_actions_addclose(&actions, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, streams.stdinPath.c_str(), O_RDONLY, 0);
  }
  if (streams.stdoutFd == -2) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  } else if (streams.stdoutFd == -1) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else {
    posix_spawn_file_actions_adddup2(&actions, streams.stdoutFd, 1);
  }
  if (streams.stderrFd == -2) {
    // Beside the directory, so that it is never counted among its files.
    stderrPath_ = dir.parent_path() / (dir.filename().string() + ".stderr");
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  } else if (streams.stderrFd == -1) {
    posix_spawn_file_actions_addclose(&actions, 2);
  } else {
    posix_spawn_file_actions_adddup2(&actions, streams.stderrFd, 2);
  }
  EXPECT_EQ(posix_spawn(&pid_, KAVRILO_BINARY, &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
}

int SpawnedClient::Finish() {
  int status = 0;
  EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
  // A client killed by SIGPIPE (13) gives 141, which cannot be mistaken for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string SpawnedClient::stderrText() {
  if (stderrPath_.empty()) return {};
  std::ifstream in(stderrPath_);
  std::string text{std::istreambuf_iterator<char>(in), {}};
  in.close();
  // Once the file is removed, a second call finds nothing to open and returns an empty text.
  std::filesystem::remove(stderrPath_);
  return text;
}

}  // namespace kavrilo::testing
