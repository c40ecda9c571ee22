/*
 * Runs GetMetrics against the real Linux machine instead of a fake. The fixture starts three child
 * processes, two copies of `sleep` under security-product names and one `yes` that keeps a
 * processor busy, and waits until `yes` has used measurable time. One test narrows the process
 * list to these children, so that ranking and product names can be checked exactly. The other
 * keeps the full list and compares the record with what the system itself reports.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/look_path.h"
#include "support/temp_dir.h"
#include "sysmetrics/get_metrics.h"

extern char** environ;

// GetMetrics against this machine, with processes the test starts itself.
namespace kavrilo::sysmetrics {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child process with its output thrown away, killed when the object goes.
class Child {
 public:
  Child(const std::string& path, std::vector<std::string> args) {
    // posix_spawn wants a null-terminated array of mutable pointers. They point into `args`, which
    // the constructor holds by value, so they stay valid for the whole call.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int err = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number, and after a failure the stored pid cannot be relied
    // on. -1 marks that there is no child to kill.
    if (err != 0) pid_ = -1;
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    // kill with -1 would signal every process the user may signal, so a failed start must stop
    // here.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    // Reaps the child; without this it would stay in the process table as a zombie until the test
    // program ends.
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// The machine's facility with the process list narrowed to some processes,
// so that other busy work on the machine (compilers, other tests) cannot
// outrank the test's own busy process.
class OnlyTheseProcesses final : public platform::HostMetrics {
 public:
  OnlyTheseProcesses(std::set<int32_t> pids) : pids_(std::move(pids)) {}

  base::Outcome<platform::HostInfo> Host() override { return real_->Host(); }
  base::Outcome<platform::VirtualizationInfo> VirtualizationSystem() override {
    return real_->VirtualizationSystem();
  }
  base::Outcome<platform::CpuInfo> Cpu() override { return real_->Cpu(); }
  base::Outcome<std::vector<double>> PerCpuBusyPercent(base::Duration d) override {
    return real_->PerCpuBusyPercent(d);
  }
  base::Outcome<double> CpuBusyPercent(base::Duration d) override {
    return real_->CpuBusyPercent(d);
  }
  base::Outcome<platform::VirtualMemory> Memory() override { return real_->Memory(); }
  base::Outcome<std::vector<platform::ProcessSample>> Processes() override {
    auto out = real_->Processes();
    // Only the rows are filtered; an error from the real facility passes through unchanged.
    std::erase_if(out.value, [&](const auto& p) { return !pids_.contains(p.pid); });
    return out;
  }
  base::Outcome<std::vector<platform::Partition>> Partitions() override {
    return real_->Partitions();
  }
  base::Outcome<platform::DiskUsage> Usage(const std::string& path) override {
    return real_->Usage(path);
  }
  base::Outcome<std::vector<platform::DiskCounters>> DiskActivity() override {
    return real_->DiskActivity();
  }

 private:
  std::unique_ptr<platform::HostMetrics> real_ = platform::MakeHostMetrics();
  std::set<int32_t> pids_;
};

// The processor time `pid` has used (user and system), in clock ticks: the
// 14th and 15th fields of its /proc stat line, counted after the name.
long cpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  // The name is in parentheses and may itself hold spaces or ")", so the last ")" is the one that
  // ends it.
  const std::size_t nameEnd = line.rfind(')');
  if (nameEnd == std::string::npos) return 0;
  std::istringstream fields(line.substr(nameEnd + 1));
  std::string field;
  long ticks = 0;
  // The first field after the name is number 3, the process state. Fields 3 to 13 are read only to
  // be passed over; 14 and 15 are added up.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number >= 14) ticks += std::stol(field);
  }
  return ticks;
}

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string sleep = platform::LookPath("sleep").value;
    const std::string yes = platform::LookPath("yes").value;
    ASSERT_FALSE(sleep.empty() || yes.empty()) << "sleep and yes are needed";
    for (const char* name : {"clamd", "XProtectService"}) {
      // The process takes its name from the file it runs, hence a renamed copy. "XProtectService"
      // has 15 characters, just the longest name Linux keeps for a process.
      fs::copy_file(sleep, dir_.path() / name);
      children_.push_back(std::make_unique<Child>((dir_.path() / name).string(),
                                                  std::vector<std::string>{name, "60"}));
    }
    // `yes` has to be started last, because yesPid() takes the last child.
    children_.push_back(std::make_unique<Child>(yes, std::vector<std::string>{"yes"}));
    for (const auto& c : children_) ASSERT_GT(c->pid(), 0);
    // Until `yes` has used measurable processor time, however few turns a
    // busy machine gives it.
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    // Ends at two ticks or after 30 seconds. The sleepers run for 60, so even the longest wait
    // leaves them alive for the test.
    while (cpuTicks(yesPid()) < 2 && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_GE(cpuTicks(yesPid()), 2) << "yes got no processor time";
  }

  // The facilities of a real run, without the 5-second disk wait.
  Facilities facilities(std::shared_ptr<platform::HostMetrics> host) const {
    Facilities f = DefaultFacilities();
    // A null host keeps the machine's own facility from DefaultFacilities.
    if (host) f.host = std::move(host);
    f.sleep = [](base::Duration) {};
    return f;
  }

  pid_t yesPid() const { return children_.back()->pid(); }
  std::set<int32_t> childPids() const {
    std::set<int32_t> pids;
    for (const auto& c : children_) pids.insert(c->pid());
    return pids;
  }

  testing::TempDir dir_;
  // Declared after dir_, so destroyed first: the children are dead before the directory holding
  // their programs goes.
  std::vector<std::unique_ptr<Child>> children_;
};

std::string firstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

TEST_F(MachineTest, BusyProcessAndSecurityProductsUnderTheNamingRules) {
  const auto [m, error] = GetMetrics(facilities(std::make_shared<OnlyTheseProcesses>(childPids())));
  ASSERT_FALSE(error) << error.message();
  ASSERT_TRUE(m.TopCPUProcs.has_value() && !m.TopCPUProcs->empty());
  // The other two children only sleep, so `yes` must rank first.
  EXPECT_EQ(m.TopCPUProcs->front().PID, yesPid());
  EXPECT_EQ(m.TopCPUProcs->front().Name, "yes");
  EXPECT_EQ(m.AntivirusInfo, "clamd, XProtect (Apple)");
}

TEST_F(MachineTest, WholeMachine) {
  const auto [m, error] = GetMetrics(facilities(nullptr));
  ASSERT_FALSE(error) << error.message();

  // Zero-filled and passed one byte short, so the name is terminated even if it gets cut off.
  char hostname[256] = {};
  ASSERT_EQ(gethostname(hostname, sizeof hostname - 1), 0);
  EXPECT_EQ(m.OS, "linux");
  EXPECT_EQ(m.Hostname, hostname);
  if (fs::exists("/etc/machine-id")) {
    EXPECT_EQ(m.HostID, firstLine("/etc/machine-id"));
  }
  EXPECT_EQ(m.CPULogicalCores, sysconf(_SC_NPROCESSORS_ONLN));
  EXPECT_FALSE(m.CPUModel.empty());
  // Pages times page size, in units of 2^30 bytes: 1,048,576 pages of 4096 bytes are 4 GB.
  const double physicalGB = static_cast<double>(sysconf(_SC_PHYS_PAGES)) *
                            static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 30);
  EXPECT_NEAR(m.TotalMemoryGB, physicalGB, 0.01);
  EXPECT_GT(m.UsedMemoryGB, 0);
  EXPECT_LE(m.UsedMemoryGB, m.TotalMemoryGB);

  // Each product once, however many rows or processes match it.
  std::vector<std::string> products;
  // Splits at ", ". In "clamd, XProtect (Apple)" the separator is at 5, so the next piece starts
  // at 7. At the last piece `end` is npos, and substr cuts the oversized length to what remains.
  for (std::size_t start = 0;;) {
    const auto end = m.AntivirusInfo.find(", ", start);
    products.push_back(m.AntivirusInfo.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  EXPECT_EQ(std::count(products.begin(), products.end(), "clamd"), 1) << m.AntivirusInfo;
  EXPECT_EQ(std::count(products.begin(), products.end(), "XProtect (Apple)"), 1) << m.AntivirusInfo;

  ASSERT_TRUE(m.TopCPUProcs.has_value());
  EXPECT_FALSE(m.TopCPUProcs->empty());  // `yes` at least is above 0.1 %
  ASSERT_TRUE(m.DisksUsage.has_value());
  EXPECT_TRUE(std::any_of(m.DisksUsage->begin(), m.DisksUsage->end(), [](const DiskUsageStats& d) {
    return d.Path == "/";
  })) << "no root volume (an overlay or tmpfs root lives on no device)";
}

}  // namespace
}  // namespace kavrilo::sysmetrics
