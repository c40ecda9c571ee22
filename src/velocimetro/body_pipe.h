#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>

namespace kavrilo::velocimetro {

// An in-memory pipe between one writer thread and the request that sends its
// bytes. Nothing is buffered: a write hands its bytes to the reader in place
// and returns only when the reader has taken all of them, so the writer's
// count of bytes written is the count of bytes the request took.
class BodyPipe {
 public:
  // Writer side. Blocks until the reader has taken every byte of `data`;
  // false when the reader closed first (its bytes then count as not written).
  bool Write(std::span<const unsigned char> data);
  // Writer side: ends the body; with `failed` the reader fails the request
  // instead of ending the body normally.
  void CloseWrite(bool failed);

  // Reader side. Copies up to `capacity` bytes of the pending write into
  // `out`, waiting for one; 0 once the body has ended normally, kFailed when
  // the writer failed it.
  static constexpr std::size_t kFailed = static_cast<std::size_t>(-1);
  std::size_t Read(char* out, std::size_t capacity);
  // Reader side: the request is over; a pending or later write returns false.
  void CloseRead();

 private:
  std::mutex mu_;
  std::condition_variable readable_;        // a write is pending or the body ended
  std::condition_variable taken_;           // the pending write was taken or the reader left
  std::span<const unsigned char> pending_;  // untaken bytes of the current write
  bool writeClosed_ = false;
  bool writeFailed_ = false;
  bool readClosed_ = false;
};

}  // namespace kavrilo::velocimetro
