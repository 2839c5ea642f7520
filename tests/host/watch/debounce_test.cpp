#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support.hpp"
#include "watch/channel.hpp"
#include "watch/debounce.hpp"

namespace {

using namespace watch_test;
using qor::watch::Channel;
using qor::watch::Received;

// Long enough that a briefly stalled test thread does not split a burst.
constexpr auto quiet = 150ms;

TEST(Channel, MessagesBeforeCloseAreStillReceived) {
  auto channel = Channel::open();
  auto second = channel.sender;
  channel.sender.send();
  second.send();
  channel.sender.release();
  EXPECT_EQ(channel.receiver.recv_for(0ms), Received::message);
  second.release();
  EXPECT_TRUE(channel.receiver.recv());
  EXPECT_FALSE(channel.receiver.recv());
  EXPECT_EQ(channel.receiver.recv_for(1s), Received::closed);
}

TEST(Channel, OpenButIdleTimesOut) {
  auto channel = Channel::open();
  EXPECT_EQ(channel.receiver.recv_for(10ms), Received::timeout);
  auto moved = std::move(channel.sender);
  EXPECT_EQ(channel.receiver.recv_for(10ms), Received::timeout);  // the moved-to sender keeps it open
  moved.send();  // and still reaches the receiver
  EXPECT_EQ(channel.receiver.recv_for(0ms), Received::message);
}

// The debounce thread over a channel the test controls.
struct Debouncer {
  Events events;
  Channel channel = Channel::open();
  std::thread thread;
  explicit Debouncer(qor::watch::Emit emit = {}) {
    thread = std::thread(qor::watch::debounce, std::move(channel.receiver), quiet,
                         emit ? std::move(emit) : events.emit());
  }
  ~Debouncer() {
    channel.sender.release();
    if (thread.joinable()) thread.join();
  }
};

// Sends a signal every quarter of the quiet time until `more` says stop. False when the test thread
// itself stalled between two signals for half the quiet time or more: that was not one burst.
template <class More>
bool send_burst(Debouncer& d, Clock::time_point& last, More more) {
  bool burst = true;
  for (int i = 0; more(i); ++i) {
    auto now = Clock::now();
    if (i > 0 && now - last >= quiet / 2) burst = false;
    d.channel.sender.send();
    last = Clock::now();
    std::this_thread::sleep_for(quiet / 4);
  }
  return burst;
}

// A machine busy enough to stall the test thread gets a few tries at sending a real burst.
constexpr int tries = 5;

TEST(Debounce, BurstGivesOneEventAfterTheLastSignal) {
  for (int attempt = 0; attempt < tries; ++attempt) {
    Debouncer d;
    Clock::time_point last;
    if (!send_burst(d, last, [](int i) { return i < 5; })) continue;
    ASSERT_TRUE(d.events.wait_for(1));
    EXPECT_GE(d.events.at(0) - last, quiet);
    std::this_thread::sleep_for(quiet * 3);
    EXPECT_EQ(d.events.count(), 1u);

    d.channel.sender.send();  // a later burst gets its own event
    ASSERT_TRUE(d.events.wait_for(2));
    return;
  }
  FAIL() << "the test thread stalled in every one of " << tries << " bursts";
}

TEST(Debounce, SignalsThatNeverPauseDelayTheEvent) {
  for (int attempt = 0; attempt < tries; ++attempt) {
    Debouncer d;
    auto begin = Clock::now();
    Clock::time_point last;
    if (!send_burst(d, last, [&](int) { return Clock::now() - begin < quiet * 4; })) continue;
    // Read before the clock: if the quiet time had not half passed then, no event can be due yet.
    auto before_quiet = d.events.count();
    if (Clock::now() - last >= quiet / 2) continue;
    EXPECT_EQ(before_quiet, 0u);
    ASSERT_TRUE(d.events.wait_for(1));
    std::this_thread::sleep_for(quiet * 2);
    EXPECT_EQ(d.events.count(), 1u);
    return;
  }
  FAIL() << "the test thread stalled in every one of " << tries << " bursts";
}

TEST(Debounce, CloseEndsTheThreadAndFlushesAPendingBurst) {
  {
    Debouncer idle;
    idle.channel.sender.release();
    idle.thread.join();
    EXPECT_EQ(idle.events.count(), 0u);
  }
  Debouncer busy;
  busy.channel.sender.send();
  busy.channel.sender.release();
  busy.thread.join();  // returns: the channel is closed
  EXPECT_EQ(busy.events.count(), 1u);
}

TEST(Debounce, EmitFailuresAreLoggedAndTheThreadGoesOn) {
  log_home();
  std::atomic<int> calls{0};
  Debouncer d([&]() -> std::expected<void, std::string> {
    if (++calls == 1) return std::unexpected(std::string("window is gone"));
    throw std::runtime_error("bridge closed");
  });
  LogTail log;
  d.channel.sender.send();
  std::this_thread::sleep_for(quiet * 3);
  d.channel.sender.send();
  std::this_thread::sleep_for(quiet * 3);
  d.channel.sender.release();
  d.thread.join();
  EXPECT_EQ(calls.load(), 2);
  auto lines = log.lines("watch.emit");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["detail"]["error"], "window is gone");
  EXPECT_EQ(lines[1]["detail"]["error"], "bridge closed");
  EXPECT_EQ(lines[1]["result"], "fail");
}

}  // namespace
