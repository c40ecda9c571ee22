#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace kavrilo::base {

// A queue between threads with Go channel semantics: Send blocks while the
// buffer is full and, for capacity 0, until a receiver has taken the value
// (a hand-over); Receive blocks until a value or Close arrives and returns
// nothing once the channel is closed and drained. Sending on a closed channel
// is a programming error and aborts.
template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity = 0) : capacity_(capacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  void Send(T value);
  std::optional<T> Receive();
  void Close();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<T> items_;
  std::size_t capacity_;
  std::size_t taken_ = 0;  // values received so far, for hand-over waits
  std::size_t sent_ = 0;
  bool closed_ = false;
};

}  // namespace kavrilo::base
