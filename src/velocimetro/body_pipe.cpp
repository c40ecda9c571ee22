#include "velocimetro/body_pipe.h"

#include <algorithm>
#include <cstring>

namespace kavrilo::velocimetro {

// Each side is woken only by the other and only when it may go on, after the
// lock is released, so that a woken thread never has to wait for the lock
// again.
BodyPipe::Written BodyPipe::Write(std::span<const unsigned char> data, std::size_t repeats,
                                  std::chrono::steady_clock::time_point until) {
  const std::uint64_t total = static_cast<std::uint64_t>(data.size()) * repeats;
  {
    std::lock_guard lock(mu_);
    if (readClosed_) return {.taken = 0, .readerClosed = true};
    if (total == 0) return {};
    data_ = data;
    left_ = total;
    offset_ = 0;
  }
  readable_.notify_one();
  std::unique_lock lock(mu_);
  taken_.wait_until(lock, until, [this] { return left_ == 0 || readClosed_; });
  withdrawing_ = true;
  taken_.wait(lock, [this] { return !copying_; });
  const Written out{.taken = total - left_, .readerClosed = left_ > 0 && readClosed_};
  data_ = {};
  left_ = 0;
  withdrawing_ = false;
  return out;
}

void BodyPipe::CloseWrite(bool failed) {
  {
    std::lock_guard lock(mu_);
    writeClosed_ = true;
    writeFailed_ = failed;
  }
  readable_.notify_one();
}

// The copy runs outside the lock: the writer neither returns nor withdraws
// the bytes while a copy is under way, and only this side moves the position
// within them.
std::size_t BodyPipe::Read(char* out, std::size_t capacity) {
  std::unique_lock lock(mu_);
  readable_.wait(lock, [this] { return (left_ > 0 && !withdrawing_) || writeClosed_; });
  if (left_ == 0 || withdrawing_) return writeFailed_ ? kFailed : 0;
  const std::span<const unsigned char> data = data_;
  std::size_t offset = offset_;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left_));
  copying_ = true;
  lock.unlock();
  for (std::size_t copied = 0; copied < n;) {
    const std::size_t part = std::min(n - copied, data.size() - offset);
    std::memcpy(out + copied, data.data() + offset, part);
    copied += part;
    offset = (offset + part) % data.size();
  }
  lock.lock();
  copying_ = false;
  left_ -= n;
  offset_ = offset;
  const bool wake = left_ == 0 || withdrawing_;
  lock.unlock();
  if (wake) taken_.notify_one();
  return n;
}

void BodyPipe::CloseRead() {
  {
    std::lock_guard lock(mu_);
    readClosed_ = true;
  }
  taken_.notify_one();
}

}  // namespace kavrilo::velocimetro
