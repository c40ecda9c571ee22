/*
 * Exercises the pipe's hand-over between a writer thread and the test thread as reader: a full
 * transfer, a reader that leaves early and a writer that fails.
 */
#include "velocimetro/body_pipe.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>

namespace kavrilo::velocimetro {
namespace {

TEST(BodyPipe, WriteReturnsOnceTheReaderTookEveryByte) {
  BodyPipe pipe;
  const std::array<unsigned char, 10> data{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  bool written = false;
  std::thread writer([&] {
    written = pipe.Write(data);
    pipe.CloseWrite(false);
  });
  // Four bytes at a time, the ten arrive as 4, 4 and 2; the next read gives 0 and ends the loop.
  std::string got;
  char buffer[4];
  while (std::size_t n = pipe.Read(buffer, sizeof buffer)) got.append(buffer, n);
  writer.join();
  // `written` is a plain bool shared with the writer thread, so it may be read only after the
  // join.
  EXPECT_TRUE(written);
  EXPECT_EQ(got, "0123456789");
}

TEST(BodyPipe, ClosingTheReadEndFailsAPendingWrite) {
  BodyPipe pipe;
  const std::array<unsigned char, 8> data{};
  bool written = true;
  std::thread writer([&] { written = pipe.Write(data); });
  char buffer[3];
  // Taking 3 of 8 bytes proves the write is under way and leaves 5 pending, so the close meets a
  // blocked writer.
  ASSERT_EQ(pipe.Read(buffer, sizeof buffer), 3u);
  pipe.CloseRead();
  writer.join();
  EXPECT_FALSE(written);
  // The closed state lasts: a later write is refused at once, without a reader to wait for.
  EXPECT_FALSE(pipe.Write(data));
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
