/*
 * Tests lookups end to end over loopback UDP against a real dnsmasq process, a scripted in-process
 * server and a bound socket that never replies. The dnsmasq tests share one child process, started
 * before the suite's first test and stopped after its last, and are skipped where the program is
 * missing. The other tests need no dnsmasq and set up what they use in their own bodies. Servers
 * listen on ports the kernel picked, and the tests check addresses, error texts and elapsed time
 * together.
 */
#include "platform/dns/dns_lookup.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/dns/scripted_resolver.h"
#include "platform/process/look_path.h"

extern char** environ;

namespace kavrilo::platform {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A UDP socket bound to a free loopback port; it never answers.
class SilentUdpSocket {
 public:
  SilentUdpSocket() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in `addr` is still zero, which lets the kernel pick a free one; getsockname then
    // writes the chosen port back into `addr`.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("cannot bind a loopback UDP socket");
    }
    port_ = ntohs(addr.sin_port);
  }
  // The object owns its descriptor, so a copy would close the same number twice.
  SilentUdpSocket(const SilentUdpSocket&) = delete;
  SilentUdpSocket& operator=(const SilentUdpSocket&) = delete;
  ~SilentUdpSocket() { close(fd_); }

  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// dnsmasq on a free loopback port, answering only from its own command line:
// no upstream servers, no hosts file, so nothing is ever forwarded.
//   kavrilo.test and its subdomains  A 127.0.0.2
//   v6.kavrilo.test                  A 127.0.0.2 (from the line above) and AAAA ::2
//   anything under nx.test           does not exist
class LoopbackDnsmasq {
 public:
  // Throws when dnsmasq cannot be started or does not answer.
  explicit LoopbackDnsmasq(const std::string& path) {
    {
      // The probe must be gone before dnsmasq starts, as the port stays taken while its socket is
      // open; the inner block closes it.
      SilentUdpSocket probe;  // only to find a free port
      port_ = probe.port();
    }
    std::vector<std::string> args = {
        path,
        "--no-daemon",
        "--port=" + std::to_string(port_),
        "--listen-address=127.0.0.1",
        "--bind-interfaces",
        "--no-resolv",
        "--no-hosts",
        "--conf-file=/dev/null",
        "--pid-file=",
        "--address=/kavrilo.test/127.0.0.2",
        "--address=/v6.kavrilo.test/::2",
        "--local=/nx.test/",
    };
    std::vector<char*> argv;
    // These pointers lead into the strings of `args`, which must stay alive and unchanged until
    // posix_spawn returns.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // posix_spawn returns its error number directly instead of setting errno, and it takes `path`
    // as it is, without searching PATH.
    const int err = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) throw std::runtime_error("cannot start dnsmasq");

    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // A started process may not be listening yet, so the known name is asked until it resolves.
    // This uses the function under test, so a broken lookup also shows up here as dnsmasq not
    // answering.
    while (LookupHostAt("kavrilo.test", "127.0.0.1", port_, 200ms).error) {
      if (std::chrono::steady_clock::now() > deadline) {
        // The destructor does not run for an object whose constructor throws, so the child has to
        // be stopped here.
        stop();
        throw std::runtime_error("dnsmasq did not answer");
      }
      // A port nobody listens on yet can fail at once; the pause keeps the loop from spinning.
      std::this_thread::sleep_for(50ms);
    }
  }
  LoopbackDnsmasq(const LoopbackDnsmasq&) = delete;
  LoopbackDnsmasq& operator=(const LoopbackDnsmasq&) = delete;
  ~LoopbackDnsmasq() { stop(); }

  uint16_t port() const { return port_; }

 private:
  void stop() {
    // Makes a second call harmless, and keeps kill from getting pid 0, which would signal the
    // test's whole process group.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Reaps the child, so that no zombie is left and the port is free again on return.
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

  pid_t pid_ = 0;
  uint16_t port_ = 0;
};

class LookupHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto path = LookPath("dnsmasq");
    // Leaves `server_` null, which SetUp turns into a skip for each test of the suite.
    if (path.error) return;
    server_ = new LoopbackDnsmasq(path.value);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the bodies may use `server_` without a
    // null check.
    if (server_ == nullptr) GTEST_SKIP() << "dnsmasq is not installed; no loopback resolver";
  }

  static LoopbackDnsmasq* server_;
};

LoopbackDnsmasq* LookupHostTest::server_ = nullptr;

TEST_F(LookupHostTest, AnswersComeFromTheChosenServer) {
  struct Case {
    std::string domain;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"kavrilo.test", {"127.0.0.2"}},
      {"portal.kavrilo.test", {"127.0.0.2"}},
      // Both families; the resolver ranks the IPv4 loopback first.
      {"v6.kavrilo.test", {"127.0.0.2", "::2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.domain);
    const LookupResult got = LookupHostAt(c.domain, "127.0.0.1", server_->port(), 5s);
    EXPECT_FALSE(got.error) << got.error.message();
    // Compares the order too, so the IPv4 address has to come first where both families answer.
    EXPECT_EQ(got.addresses, c.want);
    EXPECT_GT(got.elapsed, base::Duration::zero());
  }
}

TEST_F(LookupHostTest, UnknownNameGivesTheResolverMessageAndItsTime) {
  const LookupResult got = LookupHostAt("missing.nx.test", "127.0.0.1", server_->port(), 5s);
  ASSERT_TRUE(got.error);
  EXPECT_EQ(got.error.message(), "lookup missing.nx.test on 127.0.0.1:" +
                                     std::to_string(server_->port()) + ": Domain name not found");
  EXPECT_TRUE(got.nameNotFound);
  EXPECT_THAT(got.addresses, ElementsAre());
  EXPECT_GT(got.elapsed, base::Duration::zero());
}

TEST(LookupHostLimitTest, SilentServerTimesOutAtTheLimit) {
  // The socket is bound but never read: queries are accepted by the kernel and no reply comes,
  // unlike on a closed port, where the lookup fails early.
  SilentUdpSocket silent;
  const LookupResult got = LookupHostAt("kavrilo.test", "127.0.0.1", silent.port(), 300ms);
  ASSERT_TRUE(got.error);
  EXPECT_THAT(got.error.message(), HasSubstr("Timeout"));
  EXPECT_TRUE(got.addresses.empty());
  EXPECT_GE(got.elapsed, 300ms);
}

// A port where nothing listens: the kernel answers the query with "port
// unreachable" at once.
uint16_t closedUdpPort() {
  // The port is read before the socket is destroyed on return, so the caller gets a number that
  // has just been released.
  SilentUdpSocket socket;
  return socket.port();
}

TEST(LookupHostFaultTest, EachServerFaultGivesItsOwnCause) {
  using Reply = ScriptedResolver::Reply;
  struct Case {
    std::string name;
    ScriptedResolver::Script script;
    std::vector<std::string> want;
    std::string wantCause;  // the resolver's message after "lookup ... on ...: "
  };
  const Case cases[] = {
      {"both families", {}, {"127.0.0.2", "::2"}, ""},
      {"first datagram lost, resent", {.dropFirst = 1}, {"127.0.0.2", "::2"}, ""},
      {"AAAA never answered", {.aaaa = Reply::kSilent}, {"127.0.0.2"}, ""},
      {"A never answered", {.a = Reply::kSilent}, {"::2"}, ""},
      {"no AAAA record", {.aaaa = Reply::kNoData}, {"127.0.0.2"}, ""},
      {"SERVFAIL",
       {.a = Reply::kServFail, .aaaa = Reply::kServFail},
       {},
       "DNS server returned general failure"},
      {"REFUSED", {.a = Reply::kRefused, .aaaa = Reply::kRefused}, {}, "DNS server refused query"},
      {"SERVFAIL for A, AAAA never answered",
       {.a = Reply::kServFail, .aaaa = Reply::kSilent},
       {},
       "DNS server returned general failure"},
      {"NXDOMAIN", {.a = Reply::kNxDomain, .aaaa = Reply::kNxDomain}, {}, "Domain name not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case starts its query counts and its count of dropped datagrams at
    // zero.
    ScriptedResolver server(c.script);
    // With a limit of 1 s the retransmissions come after 200 ms and 600 ms, which leaves time for
    // the resent query of the dropped-datagram case to be answered.
    const LookupResult got = LookupHostAt("kavrilo.test", "127.0.0.1", server.port(), 1s);
    EXPECT_EQ(got.addresses, c.want);
    if (c.wantCause.empty()) {
      EXPECT_FALSE(got.error) << got.error.message();
    } else {
      EXPECT_EQ(got.error.message(), "lookup kavrilo.test on 127.0.0.1:" +
                                         std::to_string(server.port()) + ": " + c.wantCause);
    }
    // Dropped queries are counted as well: one A and one AAAA query, plus at least one resent for
    // the lost datagram, make 3. Without a retransmission the sum would stay at 2.
    if (c.script.dropFirst > 0) {
      EXPECT_GE(server.queries(kTypeA) + server.queries(kTypeAAAA), 3);
    }
  }
}

// An answered family is not held back until the limit by a silent one.
TEST(LookupHostFaultTest, SilentFamilyEndsLongBeforeTheLimit) {
  ScriptedResolver server({.aaaa = ScriptedResolver::Reply::kSilent});
  const LookupResult got = LookupHostAt("kavrilo.test", "127.0.0.1", server.port(), 20s);
  EXPECT_FALSE(got.error) << got.error.message();
  // The bound is loose so that a slow machine passes, yet it still tells the outcomes apart:
  // waiting for the silent family until the limit would take 20 s.
  EXPECT_LT(got.elapsed, 10s);
}

TEST(LookupHostFaultTest, ClosedPortIsNeitherAServerAnswerNorATimeOut) {
  const uint16_t port = closedUdpPort();
  const LookupResult got = LookupHostAt("kavrilo.test", "127.0.0.1", port, 2s);
  // The full text is compared because the system's reason after the last colon is what sets a
  // refused port apart from a timeout or a server's failure code.
  EXPECT_EQ(got.error.message(), "lookup kavrilo.test on 127.0.0.1:" + std::to_string(port) +
                                     ": Could not contact DNS servers: connection refused");
  EXPECT_TRUE(got.addresses.empty());
}

TEST(LookupHostLimitTest, ServerThatIsNotAnAddressIsRefusedBeforeAnyQuery) {
  const LookupResult got = LookupHostAt("kavrilo.test", "resolver.invalid", 53, 5s);
  // The message lacks the "lookup ... on ..." prefix, since the server text is rejected before
  // there is a query to describe.
  EXPECT_EQ(got.error.message(), R"(endereço de servidor DNS inválido: "resolver.invalid")");
  EXPECT_TRUE(got.addresses.empty());
}

}  // namespace
}  // namespace kavrilo::platform
