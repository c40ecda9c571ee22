#include "platform/http/curl_handle_pool.h"

namespace kavrilo::platform {

CurlHandlePool::~CurlHandlePool() {
  for (CURL* handle : idle_) curl_easy_cleanup(handle);
}

CURL* CurlHandlePool::Acquire() {
  {
    std::lock_guard lock(mu_);
    if (!idle_.empty()) {
      CURL* handle = idle_.back();
      idle_.pop_back();
      return handle;
    }
  }
  return curl_easy_init();
}

void CurlHandlePool::Release(CURL* handle) {
  // Resetting drops the pointers into the finished exchange (callbacks, error
  // buffer), which must not outlive it, while the connections stay open.
  curl_easy_reset(handle);
  {
    std::lock_guard lock(mu_);
    if (idle_.size() < maxIdle_) {
      idle_.push_back(handle);
      return;
    }
  }
  curl_easy_cleanup(handle);
}

}  // namespace kavrilo::platform
