#include "velocimetro/body_pipe.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>

namespace kavrilo::velocimetro {
namespace {

using namespace std::chrono_literals;

const auto kNever = std::chrono::steady_clock::time_point::max();

TEST(BodyPipe, WriteReturnsOnceTheReaderTookEveryByte) {
  BodyPipe pipe;
  const std::array<unsigned char, 10> data{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  BodyPipe::Written written;
  std::thread writer([&] {
    written = pipe.Write(data, 1, kNever);
    pipe.CloseWrite(false);
  });
  std::string got;
  char buffer[4];
  while (std::size_t n = pipe.Read(buffer, sizeof buffer)) got.append(buffer, n);
  writer.join();
  EXPECT_EQ(written.taken, 10u);
  EXPECT_FALSE(written.readerClosed);
  EXPECT_EQ(got, "0123456789");
}

// Reads of every size against the repetitions' seams: the reader's position
// carries from one read to the next and wraps within the bytes it repeats.
TEST(BodyPipe, RepeatedWriteHandsOverEveryCopyInOrder) {
  const std::array<unsigned char, 5> data{'a', 'b', 'c', 'd', 'e'};
  for (const std::size_t capacity : {1u, 3u, 5u, 7u, 16u, 64u}) {
    SCOPED_TRACE(capacity);
    BodyPipe pipe;
    std::uint64_t taken = 0;
    std::thread writer([&] {
      taken = pipe.Write(data, 4, kNever).taken + pipe.Write(data, 1, kNever).taken;
      pipe.CloseWrite(false);
    });
    std::string got;
    std::string buffer(capacity, '\0');
    while (std::size_t n = pipe.Read(buffer.data(), capacity)) {
      ASSERT_LE(n, capacity);
      got.append(buffer.data(), n);
    }
    writer.join();
    EXPECT_EQ(taken, 25u);
    EXPECT_EQ(got, "abcdeabcdeabcdeabcdeabcde");
  }
}

TEST(BodyPipe, ClosingTheReadEndEndsAPendingWriteWithWhatWasTaken) {
  BodyPipe pipe;
  const std::array<unsigned char, 8> data{};
  BodyPipe::Written written;
  std::thread writer([&] { written = pipe.Write(data, 2, kNever); });
  char buffer[3];
  ASSERT_EQ(pipe.Read(buffer, sizeof buffer), 3u);
  pipe.CloseRead();
  writer.join();
  EXPECT_EQ(written.taken, 3u);
  EXPECT_TRUE(written.readerClosed);
  EXPECT_TRUE(pipe.Write(data, 1, kNever).readerClosed);
}

// The phase's end cuts a write the reader is slow to take: the writer counts
// what was taken, and the reader never sees the rest. (A reader held off the
// processor past the end takes nothing, which holds as well.)
TEST(BodyPipe, WriteStillPendingAtItsEndIsWithdrawn) {
  BodyPipe pipe;
  const std::array<unsigned char, 8> data{'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  char buffer[3];
  BodyPipe::Written written;
  std::thread writer([&] {
    written = pipe.Write(data, 1000, std::chrono::steady_clock::now() + 200ms);
    pipe.CloseWrite(false);
  });
  const std::size_t first = pipe.Read(buffer, sizeof buffer);
  writer.join();
  EXPECT_EQ(written.taken, first);
  EXPECT_FALSE(written.readerClosed);
  EXPECT_EQ(pipe.Read(buffer, sizeof buffer), 0u);
}

TEST(BodyPipe, FailedCloseFailsTheReader) {
  BodyPipe pipe;
  // The end is remembered, so a read that starts afterwards returns without a second thread.
  pipe.CloseWrite(true);
  char buffer[1];
  EXPECT_EQ(pipe.Read(buffer, sizeof buffer), BodyPipe::kFailed);
}

}  // namespace
}  // namespace kavrilo::velocimetro
