/*
 * Compares what the client writes to standard error when that is a pseudo-terminal and when it is
 * a pipe. Each half opens a pair of descriptors, hands the writing side to runWithStderr and
 * closes the reading side itself afterwards. The helper reads while the client runs, reaps it, and
 * returns the status and text that the checks search.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "spawned_client.h"
#include "support/temp_dir.h"

namespace kavrilo {
namespace {

// Runs a one-step run with standard error on `errFd` and returns its status
// and what the reader end `readFd` got until the client ended.
std::pair<int, std::string> runWithStderr(int errFd, int readFd, const testing::TempDir& dir) {
  testing::SpawnedClient client({"run", "--steps", "0", "--no-upload"}, dir.path(),
                                {.stderrFd = errFd});
  // The caller's descriptor is used up here and must not be closed again; the client holds its own
  // duplicate.
  close(errFd);
  std::string got;
  char buf[4096];
  int status = 0;
  for (;;) {
    pollfd p{readFd, POLLIN, 0};
    // The 100 ms limit lets a silent client still be checked for its end, and reading while it
    // runs keeps it from blocking on a full pipe.
    if (poll(&p, 1, 100) > 0) {
      const ssize_t n = read(readFd, buf, sizeof buf);
      if (n > 0) {
        got.append(buf, static_cast<size_t>(n));
        continue;
      }
    }
    // Returns 0 while the client runs. Success reaps it, so Finish must not be called on this
    // client.
    if (waitpid(client.pid(), &status, WNOHANG) == client.pid()) break;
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
    // The last read loop in runWithStderr then stops when nothing is buffered, even if some
    // process still holds the slave open.
    fcntl(master, F_SETFL, O_NONBLOCK);
    testing::TempDir dir;
    auto [status, text] = runWithStderr(slave, master, dir);
    close(master);
    EXPECT_EQ(status, 0) << text;
    // The live line counts steps from 1 and the log lines from 0: this is the step the pipe half
    // sees as [Etapa 0].
    EXPECT_NE(text.find("Etapa 1/8 · Verificando Ferramentas do Sistema · 0s"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\x1b[K"), std::string::npos) << text;
    // The text sought stops before the line end, since a terminal by default turns "\n" into
    // "\r\n".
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
