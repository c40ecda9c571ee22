#include "platform/fs/termination_cleanup.h"

#include <limits.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace kavrilo::platform {

namespace {

// A run keeps one or two such files at a time.
constexpr int kSlots = 16;

enum SlotState : int { kFree, kWriting, kReady };

// The signal handler reads these, so the state is a lock-free atomic and the
// path a plain buffer published by the state's release store.
struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX]{};
};

std::array<Slot, kSlots> slots;

static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

int RememberTemporaryFile(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kWriting)) continue;
    std::memcpy(slots[i].path, path, length + 1);
    slots[i].state.store(kReady, std::memory_order_release);
    return i;
  }
  return -1;
}

void ForgetTemporaryFile(int slot) {
  if (slot >= 0 && slot < kSlots) slots[slot].state.store(kFree);
}

void RemoveTemporaryFiles() {
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == kReady) ::unlink(slot.path);
  }
}

}  // namespace kavrilo::platform
