/*
 * Runs a channel between real threads and checks delivery order, exactly-once delivery, when Send
 * blocks, and what closing does to senders and receivers. Receive yields an optional whose empty
 * state marks the end, and that is what stops the receiving loops. The two blocking tests have
 * both threads append to a mutex-guarded log and then compare the order of its entries.
 */
#include "base/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavrilo::base {
namespace {

// Records what happened, in order, across threads.
class EventLog {
 public:
  void Add(std::string event) {
    std::lock_guard lock(mu_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> Events() {
    std::lock_guard lock(mu_);
    return events_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> events_;
};

TEST(Channel, ProducerConsumerKeepsOrder) {
  // Capacity 0 has no buffer, 1 fills after a single value and 16 lets the producer run ahead; the
  // order must hold in each case.
  for (std::size_t capacity : {0u, 1u, 16u}) {
    SCOPED_TRACE(capacity);
    Channel<int> ch(capacity);
    constexpr int kCount = 2000;
    std::thread producer([&] {
      for (int i = 0; i < kCount; ++i) ch.Send(i);
      // The receive loop below ends only on an empty optional, so the producer has to close after
      // its last value.
      ch.Close();
    });
    std::vector<int> got;
    while (auto v = ch.Receive()) got.push_back(*v);
    producer.join();

    ASSERT_EQ(got.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(got[i], i);
  }
}

TEST(Channel, ManyProducersDeliverEverythingOnce) {
  for (std::size_t capacity : {0u, 4u}) {
    SCOPED_TRACE(capacity);
    Channel<int> ch(capacity);
    constexpr int kProducers = 4;
    constexpr int kEach = 500;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&, p] {
        // The value encodes its producer: 1203 is p = 2, i = 203, and dividing by kEach gives the
        // 2 back.
        for (int i = 0; i < kEach; ++i) ch.Send(p * kEach + i);
      });
    }
    // Sending on a closed channel aborts, so Close has to wait for all producers. A separate
    // thread does the joining because this one must keep receiving: 2000 values do not fit in 4
    // slots, and joining here would deadlock.
    std::thread closer([&] {
      for (auto& t : producers) t.join();
      ch.Close();
    });
    // Starting at -1 lets producer 0's first value, 0, pass the strict comparison.
    std::vector<int> last(kProducers, -1);
    std::vector<bool> seen(kProducers * kEach, false);
    while (auto v = ch.Receive()) {
      ASSERT_FALSE(seen[*v]);
      seen[*v] = true;
      // Each producer's values arrive in the order it sent them.
      const int p = *v / kEach;
      ASSERT_GT(*v, last[p]);
      last[p] = *v;
    }
    closer.join();
    for (bool s : seen) ASSERT_TRUE(s);
  }
}

TEST(Channel, UnbufferedSendWaitsForTheReceiver) {
  Channel<std::string> ch;
  EventLog log;
  std::thread sender([&] {
    ch.Send("progress");
    log.Add("send returned");
  });
  // Give a wrong implementation every chance to return from Send early; a
  // correct one cannot be made to fail by this pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  log.Add("receiving");
  auto value = ch.Receive();
  sender.join();

  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, "progress");
  EXPECT_EQ(log.Events(), (std::vector<std::string>{"receiving", "send returned"}));
}

TEST(Channel, BufferedSendBlocksOnlyWhenFull) {
  Channel<int> ch(2);
  ch.Send(1);
  ch.Send(2);  // both fit without a receiver
  EventLog log;
  std::thread sender([&] {
    ch.Send(3);
    log.Add("third send returned");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  log.Add("receiving");
  // Taking 1 frees a slot for the third Send. The join then guarantees that the sender's entry is
  // in the log before it is read.
  EXPECT_EQ(ch.Receive(), 1);
  sender.join();
  EXPECT_EQ(log.Events(), (std::vector<std::string>{"receiving", "third send returned"}));
  EXPECT_EQ(ch.Receive(), 2);
  EXPECT_EQ(ch.Receive(), 3);
}

TEST(Channel, CloseWakesWaitingReceivers) {
  Channel<int> ch;
  // Prefilled with 0, not nullopt, so a receiver that stored nothing would fail the check. The
  // vector is not resized afterwards, which keeps the captured references valid.
  std::vector<std::optional<int>> results(3, 0);
  std::vector<std::thread> receivers;
  for (auto& r : results) receivers.emplace_back([&] { r = ch.Receive(); });
  ch.Close();
  for (auto& t : receivers) t.join();
  for (const auto& r : results) EXPECT_EQ(r, std::nullopt);
}

TEST(Channel, ClosedChannelIsDrainedFirst) {
  Channel<int> ch(3);
  ch.Send(1);
  ch.Send(2);
  ch.Close();
  EXPECT_EQ(ch.Receive(), 1);
  EXPECT_EQ(ch.Receive(), 2);
  EXPECT_EQ(ch.Receive(), std::nullopt);
  EXPECT_EQ(ch.Receive(), std::nullopt);
}

TEST(ChannelDeathTest, MisuseAborts) {
  // This style runs the test binary again for the child process instead of only forking, which
  // suits a program that uses threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Channel<int> ch(1);
        ch.Close();
        ch.Send(1);
      },
      "send on closed channel");
  EXPECT_DEATH(
      {
        Channel<int> ch;
        ch.Close();
        ch.Close();
      },
      "close of closed channel");
}

}  // namespace
}  // namespace kavrilo::base
