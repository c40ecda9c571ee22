#include "velocimetro/body_pipe.h"

#include <algorithm>
#include <cstring>

namespace kavrilo::velocimetro {

// Each side is woken only by the other and only when it may go on, after the
// lock is released, so that a woken thread never has to wait for the lock
// again: one hand-over every 64 KiB makes these costs the pipe's share of
// the processor at loopback speeds.
bool BodyPipe::Write(std::span<const unsigned char> data) {
  {
    std::lock_guard lock(mu_);
    if (readClosed_) return false;
    pending_ = data;
  }
  readable_.notify_one();
  std::unique_lock lock(mu_);
  taken_.wait(lock, [this] { return pending_.empty() || readClosed_; });
  const bool taken = pending_.empty();
  pending_ = {};
  return taken;
}

void BodyPipe::CloseWrite(bool failed) {
  {
    std::lock_guard lock(mu_);
    writeClosed_ = true;
    writeFailed_ = failed;
  }
  readable_.notify_one();
}

// The copy runs outside the lock: the writer does not return, and so leaves
// its bytes alone, until they have all been taken.
std::size_t BodyPipe::Read(char* out, std::size_t capacity) {
  std::unique_lock lock(mu_);
  readable_.wait(lock, [this] { return !pending_.empty() || writeClosed_; });
  if (pending_.empty()) return writeFailed_ ? kFailed : 0;
  const std::span<const unsigned char> chunk = pending_.first(std::min(capacity, pending_.size()));
  lock.unlock();
  std::memcpy(out, chunk.data(), chunk.size());
  lock.lock();
  pending_ = pending_.subspan(chunk.size());
  const bool drained = pending_.empty();
  lock.unlock();
  if (drained) taken_.notify_one();
  return chunk.size();
}

void BodyPipe::CloseRead() {
  {
    std::lock_guard lock(mu_);
    readClosed_ = true;
  }
  taken_.notify_one();
}

}  // namespace kavrilo::velocimetro
