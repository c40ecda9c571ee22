#include "platform/process/child_groups.h"

#include <pthread.h>
#include <time.h>

#include <array>
#include <atomic>

#include "platform/fs/termination_cleanup.h"

namespace kavrilo::platform {

namespace {

// Enough for every command one run starts at once; a child beyond it still
// runs, it is only not killed when the tool is interrupted.
constexpr int kSlots = 256;
// How long the termination handler waits for starts in flight to record
// their group.
constexpr long kInFlightWaitNs = 200'000'000;

// Plain lock-free atomics: the signal handler reads them.
std::array<std::atomic<pid_t>, kSlots> groups{};
std::atomic<int> startsInFlight{0};
std::atomic<bool> ending{false};

static_assert(std::atomic<pid_t>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

sigset_t terminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

void onTermination(int sig) {
  EndChildren();
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void EndChildren() {
  ending.store(true);
  // A start in flight runs on a thread with the termination signals blocked,
  // or on another thread than this one: give it a moment to record its group.
  const timespec pause{0, 1'000'000};
  for (long waited = 0; startsInFlight.load() > 0 && waited < kInFlightWaitNs;
       waited += pause.tv_nsec) {
    nanosleep(&pause, nullptr);
  }
  KillChildGroups();
  RemoveTemporaryFiles();
}

ChildStart::ChildStart() {
  const sigset_t block = terminationSignals();
  pthread_sigmask(SIG_BLOCK, &block, &saved_);
  startsInFlight.fetch_add(1);
}

ChildStart::~ChildStart() {
  startsInFlight.fetch_sub(1);
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

int ChildStart::Record(pid_t pgid) {
  for (int slot = 0; slot < kSlots; ++slot) {
    pid_t empty = 0;
    if (!groups[slot].compare_exchange_strong(empty, pgid)) continue;
    // The handler sets `ending` before it reads the table: either it sees
    // this group or this check sees `ending`.
    if (ending.load()) {
      kill(-pgid, SIGKILL);
      groups[slot].store(0);
      return -1;
    }
    return slot;
  }
  if (ending.load()) kill(-pgid, SIGKILL);
  return -1;
}

void ForgetChildGroup(int slot) {
  if (slot >= 0 && slot < kSlots) groups[slot].store(0);
}

void KillChildGroups() {
  for (auto& group : groups) {
    const pid_t pgid = group.load();
    if (pgid > 0) kill(-pgid, SIGKILL);
  }
}

void KillChildrenOnTermination() {
  struct sigaction action {};
  action.sa_handler = onTermination;
  sigemptyset(&action.sa_mask);
  // Both signals are held while either is handled, so the handler runs once.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace kavrilo::platform
