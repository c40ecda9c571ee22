#pragma once

// A scripted command runner for this package's tests.

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/gofmt.h"
#include "platform/process/command_runner.h"

namespace kavrilo::nethealth {

class FakeCommandRunner final : public platform::CommandRunner {
 public:
  struct Reply {
    std::string stdoutText;
    std::string stderrText;
    std::string error;  // empty: the command succeeded
  };
  struct Call {
    std::string name;  // "ping", "traceroute", "netstat"
    std::vector<std::string> args;
    platform::OutputCapture capture;
  };

  // The reply of `name` when its last argument is `target`; "*" matches any
  // target without a reply of its own. Unscripted commands fail with
  // "exit status 2" and no output.
  void SetReply(const std::string& name, const std::string& target, Reply reply) {
    std::lock_guard lock(mu_);
    replies_[{name, target}] = std::move(reply);
  }
  void SetMissing(const std::string& name) {
    std::lock_guard lock(mu_);
    missing_.insert(name);
  }
  // Called on the running thread at the start of every Run, outside the lock.
  void SetOnRun(std::function<void(const Call&)> hook) { onRun_ = std::move(hook); }

  std::vector<Call> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

  base::Outcome<std::string> LookPath(std::string_view name) override {
    std::lock_guard lock(mu_);
    if (missing_.count(std::string(name))) {
      return {{}, base::wrapf("exec: %q: executable file not found in $PATH", name)};
    }
    return {"/fake/bin/" + std::string(name), {}};
  }

  base::Outcome<platform::RunResult> Run(const std::string& program,
                                         const std::vector<std::string>& args,
                                         const platform::RunOptions& options) override {
    const Call call{program.substr(program.rfind('/') + 1), args, options.capture};
    if (onRun_) onRun_(call);
    std::lock_guard lock(mu_);
    calls_.push_back(call);
    const std::string target = args.empty() ? "" : args.back();
    auto it = replies_.find({call.name, target});
    if (it == replies_.end()) it = replies_.find({call.name, "*"});
    if (it == replies_.end()) return {{}, base::Error("exit status 2")};
    const Reply& reply = it->second;
    base::Outcome<platform::RunResult> out;
    out.value.stdoutText = reply.stdoutText;
    out.value.stderrText = reply.stderrText;
    out.value.exitCode = reply.error.empty() ? 0 : 1;
    if (!reply.error.empty()) out.error = base::Error(reply.error);
    return out;
  }

 private:
  mutable std::mutex mu_;
  std::map<std::pair<std::string, std::string>, Reply> replies_;
  std::set<std::string> missing_;
  std::vector<Call> calls_;
  std::function<void(const Call&)> onRun_;
};

}  // namespace kavrilo::nethealth
