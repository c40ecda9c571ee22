#include "platform/http/curl_handle_pool.h"

#include <utility>

namespace kavrilo::platform {

EasyHandle CurlHandlePool::Acquire() {
  {
    std::lock_guard lock(mu_);
    if (!idle_.empty()) {
      EasyHandle handle = std::move(idle_.back());
      idle_.pop_back();
      return handle;
    }
  }
  return NewEasyHandle();
}

void CurlHandlePool::Release(EasyHandle handle) {
  if (handle == nullptr) return;
  // Resetting drops the pointers into the finished exchange (callbacks, error
  // buffer), which must not outlive it, while the connections stay open.
  curl_easy_reset(handle.get());
  {
    std::lock_guard lock(mu_);
    if (idle_.size() < maxIdle_) {
      idle_.push_back(std::move(handle));
      return;
    }
  }
  // Closed outside the lock: closing its connections may take a while.
  handle.reset();
}

}  // namespace kavrilo::platform
