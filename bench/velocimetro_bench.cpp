// Download and upload throughput of the velocimetro client against the
// loopback velocimetro server, next to curl against the same server in the
// same run, with the processor time each client spends per byte and the
// context switches it makes per GB (2^30 bytes), voluntary and involuntary
// together. The server runs as a child process, so this process's processor
// time and switches, all its threads together, are the client's.
//
//   velocimetro_bench [seconds per transfer, default 3] [rounds, default 3]
//
// Prints the median of the rounds for each direction and client, the ratio of
// the client's rate to curl's and that of its processor time per byte to
// curl's.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/log.h"
#include "velocimetro/phases.h"

namespace {

using namespace kavrilo;
using Clock = std::chrono::steady_clock;

struct Sample {
  double mbps = 0;
  double cpuNsPerByte = 0;
  double switchesPerGB = 0;
};

double cpuSeconds(const rusage& r) {
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double switches(const rusage& r) { return static_cast<double>(r.ru_nvcsw + r.ru_nivcsw); }

rusage selfUsage() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return r;
}

// The figures of `bytes` moved at `mbps` with `cpu` seconds and `csw`
// context switches.
Sample sample(double mbps, double bytes, double cpu, double csw) {
  if (bytes <= 0) return {mbps, 0, 0};
  return {mbps, cpu * 1e9 / bytes, csw / (bytes / (1u << 30))};
}

// The loopback velocimetro server as a child process.
class ServerProcess {
 public:
  ServerProcess() {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      execl(KAVRILO_DEVSERVER, KAVRILO_DEVSERVER, "--log", "/dev/null",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    char buffer[256];
    const ssize_t n = read(out[0], buffer, sizeof buffer - 1);
    close(out[0]);
    if (n <= 0) throw std::runtime_error("the velocimetro server did not start");
    // "ready https=N http=N speedtest=N"; a request by address reaches the
    // maker's host, velocimetro included.
    buffer[n] = '\0';
    int https = 0;
    int http = 0;
    if (std::sscanf(buffer, "ready https=%d http=%d", &https, &http) != 2) {
      throw std::runtime_error("the development server did not say it was ready");
    }
    url_ = "http://127.0.0.1:" + std::to_string(http);
  }
  ~ServerProcess() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& url() const { return url_; }

 private:
  pid_t pid_ = -1;
  std::string url_;
};

Sample ours(const std::string& baseURL, base::Duration duration, bool upload) {
  const velocimetro::Inputs inputs{.BaseURL = baseURL,
                                   .SessionID = "bench",
                                   .DownloadDuration = duration,
                                   .UploadDuration = duration};
  const velocimetro::Tuning tuning;
  const platform::BulkClient client(duration + std::chrono::seconds(20));
  const platform::HttpClient pingClient;
  const velocimetro::Session session{
      .inputs = inputs, .tuning = tuning, .client = client, .pingClient = pingClient};
  const rusage before = selfUsage();
  const double mbps =
      upload ? velocimetro::runUploadPhase(session) : velocimetro::runDownloadPhase(session);
  const rusage after = selfUsage();
  const double bytes = mbps * 1e6 / 8 * std::chrono::duration<double>(duration).count();
  return sample(mbps, bytes, cpuSeconds(after) - cpuSeconds(before),
                switches(after) - switches(before));
}

// curl with its output, or its input, on /dev/null or /dev/zero; the rate is
// curl's own figure in bytes per second.
Sample curl(const std::string& baseURL, base::Duration duration, bool upload) {
  const std::string seconds = std::to_string(std::chrono::duration<double>(duration).count());
  std::vector<std::string> args = {"curl",       "-s",    "-o", "/dev/null",
                                   "--max-time", seconds, "-H", "X-Test-Session-ID: bench"};
  if (upload) {
    for (const char* a : {"-T", "-", "-X", "POST", "-H", "Content-Type: application/octet-stream",
                          "-H", "Expect:", "-w", "%{speed_upload}"}) {
      args.emplace_back(a);
    }
    args.push_back(baseURL + "/api/v1/speedtest?phase=upload");
  } else {
    args.emplace_back("-w");
    args.emplace_back("%{speed_download}");
    args.push_back(baseURL + "/api/v1/speedtest?phase=download");
  }

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    const int zero = open("/dev/zero", O_RDONLY);
    dup2(zero, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("curl", argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double bytesPerSecond = std::atof(text.c_str());
  const double bytes = bytesPerSecond * std::chrono::duration<double>(duration).count();
  return sample(bytesPerSecond * 8 / 1e6, bytes, cpuSeconds(usage), switches(usage));
}

Sample median(std::vector<Sample> samples) {
  const auto mid = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::vector<double> rates, cpus, csws;
  for (const auto& s : samples) {
    rates.push_back(s.mbps);
    cpus.push_back(s.cpuNsPerByte);
    csws.push_back(s.switchesPerGB);
  }
  return {mid(rates), mid(cpus), mid(csws)};
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  if (seconds <= 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: velocimetro_bench [seconds > 0] [rounds > 0]\n");
    return 2;
  }
  base::SetLogSink([](std::string_view) {});
  const auto duration =
      std::chrono::duration_cast<base::Duration>(std::chrono::duration<double>(seconds));
  const ServerProcess server;

  std::printf("%-9s %12s %12s %7s %16s %16s %9s %14s %14s\n", "direction", "client Mbps",
              "curl Mbps", "ratio", "client CPU ns/B", "curl CPU ns/B", "CPU ratio",
              "client csw/GB", "curl csw/GB");
  for (const bool upload : {false, true}) {
    std::vector<Sample> mine, theirs;
    for (int i = 0; i < rounds; ++i) {
      mine.push_back(ours(server.url(), duration, upload));
      theirs.push_back(curl(server.url(), duration, upload));
    }
    const Sample m = median(mine), c = median(theirs);
    std::printf("%-9s %12.1f %12.1f %7.3f %16.3f %16.3f %9.3f %14.0f %14.0f\n",
                upload ? "upload" : "download", m.mbps, c.mbps, c.mbps > 0 ? m.mbps / c.mbps : 0,
                m.cpuNsPerByte, c.cpuNsPerByte,
                c.cpuNsPerByte > 0 ? m.cpuNsPerByte / c.cpuNsPerByte : 0, m.switchesPerGB,
                c.switchesPerGB);
  }
  return 0;
}
