#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

namespace kavrilo::velocimetro {

// An in-memory pipe between one writer thread and the request that sends its
// bytes. Nothing is buffered: a write hands its bytes to the reader in place
// and returns once the reader has taken them, so the writer's count of bytes
// taken is the count of bytes the request took.
//
// A write may hand over the same bytes several times in a row: an upload's
// body is one buffer again and again, and the reader copies each repetition
// straight from it, so the two threads meet once per write however large it
// is, not once per buffer.
class BodyPipe {
 public:
  struct Written {
    std::uint64_t taken = 0;    // bytes of the write the reader took
    bool readerClosed = false;  // the reader closed before taking them all
  };

  // Writer side. Hands the reader `repeats` copies of `data` back to back and
  // blocks until it has taken them all, closed its end, or `until` came; the
  // bytes not taken by then are withdrawn (after a copy under way has ended,
  // so `data` may go as soon as this returns).
  Written Write(std::span<const unsigned char> data, std::size_t repeats,
                std::chrono::steady_clock::time_point until);
  // Writer side: ends the body; with `failed` the reader fails the request
  // instead of ending the body normally.
  void CloseWrite(bool failed);

  // Reader side. Copies up to `capacity` bytes of the pending write into
  // `out`, waiting for one; 0 once the body has ended normally, kFailed when
  // the writer failed it.
  static constexpr std::size_t kFailed = static_cast<std::size_t>(-1);
  std::size_t Read(char* out, std::size_t capacity);
  // Reader side: the request is over; a pending or later write returns.
  void CloseRead();

 private:
  std::mutex mu_;
  std::condition_variable readable_;  // a write is pending or the body ended
  std::condition_variable taken_;  // the pending write was taken, a copy ended, or the reader left
  std::span<const unsigned char> data_;  // the pending write's bytes
  std::uint64_t left_ = 0;               // of the pending write, not yet taken
  std::size_t offset_ = 0;               // in `data_` of the next byte to take
  bool copying_ = false;                 // the reader is copying outside the lock
  bool withdrawing_ = false;             // the writer takes back what is left
  bool writeClosed_ = false;
  bool writeFailed_ = false;
  bool readClosed_ = false;
};

}  // namespace kavrilo::velocimetro
