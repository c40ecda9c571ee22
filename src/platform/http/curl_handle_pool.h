#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/http/curl_handles.h"

namespace kavrilo::platform {

// Transfer handles kept between exchanges so that the connections they left
// open can carry later exchanges. libcurl cannot share one connection cache
// between threads, so each exchange borrows a whole handle and gives it back.
// Acquire and Release may be called from any thread.
class CurlHandlePool {
 public:
  explicit CurlHandlePool(std::size_t maxIdle) : maxIdle_(maxIdle) {}
  CurlHandlePool(const CurlHandlePool&) = delete;
  CurlHandlePool& operator=(const CurlHandlePool&) = delete;

  // An idle handle (options cleared, connections kept) or a new one; null
  // when libcurl cannot make one. A handle that is never given back is
  // closed by its owner like any other.
  EasyHandle Acquire();

  // Takes back a handle from Acquire. It forgets its options and keeps its
  // open connections; beyond maxIdle idle handles it is closed instead.
  void Release(EasyHandle handle);

 private:
  const std::size_t maxIdle_;
  std::mutex mu_;
  std::vector<EasyHandle> idle_;  // closed with the pool, and their connections
};

}  // namespace kavrilo::platform
