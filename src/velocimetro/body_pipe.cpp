#include "velocimetro/body_pipe.h"

#include <algorithm>
#include <cstring>

namespace kavrilo::velocimetro {

bool BodyPipe::Write(std::span<const unsigned char> data) {
  std::unique_lock lock(mu_);
  if (readClosed_) return false;
  pending_ = data;
  cv_.notify_all();
  cv_.wait(lock, [this] { return pending_.empty() || readClosed_; });
  const bool taken = pending_.empty();
  pending_ = {};
  return taken;
}

void BodyPipe::CloseWrite(bool failed) {
  std::lock_guard lock(mu_);
  writeClosed_ = true;
  writeFailed_ = failed;
  cv_.notify_all();
}

std::size_t BodyPipe::Read(char* out, std::size_t capacity) {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return !pending_.empty() || writeClosed_; });
  if (pending_.empty()) return writeFailed_ ? kFailed : 0;
  const std::size_t n = std::min(capacity, pending_.size());
  std::memcpy(out, pending_.data(), n);
  pending_ = pending_.subspan(n);
  if (pending_.empty()) cv_.notify_all();
  return n;
}

void BodyPipe::CloseRead() {
  std::lock_guard lock(mu_);
  readClosed_ = true;
  cv_.notify_all();
}

}  // namespace kavrilo::velocimetro
