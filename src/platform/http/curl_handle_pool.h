#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <mutex>
#include <vector>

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
  ~CurlHandlePool();  // closes the idle handles and their connections

  // An idle handle (options cleared, connections kept) or a new one; null
  // when libcurl cannot make one.
  CURL* Acquire();

  // Takes back a handle from Acquire. It forgets its options and keeps its
  // open connections; beyond maxIdle idle handles it is closed instead.
  void Release(CURL* handle);

 private:
  const std::size_t maxIdle_;
  std::mutex mu_;
  std::vector<CURL*> idle_;
};

}  // namespace kavrilo::platform
