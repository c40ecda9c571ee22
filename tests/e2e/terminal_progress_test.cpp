#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kavrilo {
namespace {

// Runs a one-step run with standard error on `errFd` and returns what the
// reader end `readFd` got until the client ended, and its status.
std::pair<int, std::string> runWithStderr(int errFd, int readFd, const testing::TempDir& dir) {
  std::vector<std::string> env{"STATUS_PAGE_API_URL=http://127.0.0.1:9/status",
                               "KAVRILO_SERVER_API=http://127.0.0.1:9",
                               "KAVRILO_PUBLIC_URL=http://127.0.0.1:9",
                               "KAVRILO_ESTADUAL_URL=http://127.0.0.1:9",
                               "KAVRILO_API_KEY=",
                               "PATH=/usr/bin:/bin"};
  std::vector<std::string> argvText{KAVRILO_BINARY, "run", "--steps", "0", "--no-upload"};
  std::vector<char*> argv, envp;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, KAVRILO_BINARY, &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(errFd);

  std::string got;
  char buf[4096];
  int status = 0;
  for (;;) {
    pollfd p{readFd, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      const ssize_t n = read(readFd, buf, sizeof buf);
      if (n > 0) {
        got.append(buf, static_cast<size_t>(n));
        continue;
      }
    }
    if (waitpid(pid, &status, WNOHANG) == pid) break;
  }
  // What was still buffered when it ended.
  for (ssize_t n; (n = read(readFd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, got};
}

TEST(RunProgress, ATerminalGetsALiveLineAPipeTheLogLines) {
  {
    SCOPED_TRACE("pseudo-terminal");
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    fcntl(master, F_SETFL, O_NONBLOCK);
    testing::TempDir dir;
    auto [status, text] = runWithStderr(slave, master, dir);
    close(master);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("Etapa 1/8 · Verificando Ferramentas do Sistema · 0s"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\x1b[K"), std::string::npos) << text;
    EXPECT_NE(text.find("--- [Etapa 7] Inspeção Profunda de Aplicações --- ignorada"),
              std::string::npos)
        << text;
  }
  {
    SCOPED_TRACE("pipe");
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    testing::TempDir dir;
    auto [status, text] = runWithStderr(fds[1], fds[0], dir);
    close(fds[0]);
    EXPECT_EQ(status, 0) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(text.find("Etapa 1/8"), std::string::npos) << text;
    EXPECT_NE(text.find("--- [Etapa 0] Verificando Ferramentas do Sistema --- Executando...\n"),
              std::string::npos);
    EXPECT_NE(text.find("--- [Etapa 0] Verificando Ferramentas do Sistema --- OK ("),
              std::string::npos);
    EXPECT_NE(text.find("--- [Etapa 1] Coletando Métricas do Sistema Cliente --- ignorada\n"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace kavrilo
