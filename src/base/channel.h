#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace kavrilo::base {

// A queue between threads with Go channel semantics: Send blocks while the
// buffer is full and, for capacity 0, until a receiver has taken the value
// (a hand-over); Receive blocks until a value or Close arrives and returns
// nothing once the channel is closed and drained. Values are received in the
// order they were sent. Sending on a closed channel (also when Close comes
// while a Send waits) and closing twice are programming errors and abort.
// Every member may be called from any thread.
template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity = 0) : capacity_(capacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  void Send(T value);
  std::optional<T> Receive();
  // Wakes every waiting receiver; values already buffered are still received.
  void Close();

 private:
  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "fatal: %s\n", what);
    std::abort();
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<T> items_;
  std::size_t capacity_;
  std::size_t taken_ = 0;  // values received so far, for hand-over waits
  std::size_t sent_ = 0;   // values handed over so far (capacity 0 only)
  bool closed_ = false;
};

template <class T>
void Channel<T>::Send(T value) {
  std::unique_lock lock(mu_);
  if (closed_) fail("send on closed channel");
  if (capacity_ > 0) {
    cv_.wait(lock, [this] { return closed_ || items_.size() < capacity_; });
    if (closed_) fail("send on closed channel");
    items_.push_back(std::move(value));
    cv_.notify_all();
    return;
  }
  // Without a buffer the value waits in the queue until a receiver takes it;
  // receivers take in order, so once `taken_` reaches this sender's ticket its
  // value is gone.
  items_.push_back(std::move(value));
  const std::size_t ticket = ++sent_;
  cv_.notify_all();
  cv_.wait(lock, [&] { return taken_ >= ticket || closed_; });
  if (taken_ < ticket) fail("send on closed channel");
}

template <class T>
std::optional<T> Channel<T>::Receive() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return closed_ || !items_.empty(); });
  if (items_.empty()) return std::nullopt;
  std::optional<T> value(std::move(items_.front()));
  items_.pop_front();
  ++taken_;
  cv_.notify_all();
  return value;
}

template <class T>
void Channel<T>::Close() {
  std::lock_guard lock(mu_);
  if (closed_) fail("close of closed channel");
  closed_ = true;
  cv_.notify_all();
}

}  // namespace kavrilo::base
