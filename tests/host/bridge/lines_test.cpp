/*
 * Tests a line batcher on a hand-driven event loop, so posting, delaying and sending happen only
 * when a test asks for them. Lines go in through `add`, the batcher's work lands in one shared
 * queue, `turn` runs that queue, and the payloads it sends are collected for inspection. The
 * batcher's callbacks keep a plain pointer to the loop, so the loop must stay alive and in place
 * while they can still run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/lines.hpp"

namespace {

using nlohmann::ordered_json;
using qor::lines::Batcher;

// A hand-driven event loop: posted work waits until the test runs it.
struct Loop {
  std::vector<std::function<void()>> queue;
  std::vector<ordered_json> sent;
  int delayed = 0;

  std::shared_ptr<Batcher> batcher() {
    return Batcher::make(
        "s-1", [this](std::function<void()> f) { queue.push_back(std::move(f)); },
        [this](std::chrono::milliseconds, std::function<void()> f) {
          // The delay itself is dropped: delayed work joins the posted work and runs on the next
          // turn, so no real time passes and only the count tells the two apart.
          ++delayed;
          queue.push_back(std::move(f));
        },
        [this](const ordered_json& p) { sent.push_back(p); });
  }
  // Runs what is queued now (not what that work queues).
  void turn() {
    // Work that runs here may post more; taking the queue out first keeps those pushes from
    // invalidating this iteration.
    auto now = std::move(queue);
    queue.clear();
    for (auto& f : now) f();
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& p : sent)
      for (const auto& l : p["lines"]) out.push_back(l);
    return out;
  }
};

TEST(Lines, TheFirstLineGoesAtOnceAndTheRestInOneBatchInOrder) {
  Loop loop;
  auto b = loop.batcher();
  b->add("one");
  ASSERT_EQ(loop.queue.size(), 1u) << "one flush is posted";
  for (int i = 2; i <= 1000; ++i) b->add(std::to_string(i));
  EXPECT_EQ(loop.queue.size(), 1u) << "lines while a flush is pending do not post more";
  loop.turn();
  ASSERT_EQ(loop.sent.size(), 1u);
  EXPECT_EQ(loop.sent[0]["id"], "s-1");
  EXPECT_EQ(loop.sent[0]["lines"].size(), 1000u);
  EXPECT_FALSE(loop.sent[0].contains("skipped"));
  // The next flush waits its turn; with nothing new it stops until the next line.
  EXPECT_EQ(loop.delayed, 1);
  loop.turn();
  EXPECT_TRUE(loop.queue.empty());
  b->add("later");
  loop.turn();
  EXPECT_EQ(loop.lines().back(), "later");
  EXPECT_EQ(loop.lines().size(), 1001u);
}

TEST(Lines, APageThatFallsBehindCostsABoundedBufferAndLearnsWhatWasSkipped) {
  Loop loop;
  auto b = loop.batcher();
  // Three buffers' worth and 17 more: the newest `most_lines` are sent, so the skipped count must
  // be 2 * `most_lines` + 17.
  const std::size_t total = 3 * qor::lines::most_lines + 17;
  for (std::size_t i = 0; i < total; ++i) b->add("line " + std::to_string(i));
  loop.turn();
  ASSERT_EQ(loop.sent.size(), 1u);
  EXPECT_EQ(loop.sent[0]["lines"].size(), qor::lines::most_lines);
  EXPECT_EQ(loop.sent[0]["skipped"], total - qor::lines::most_lines);
  EXPECT_EQ(loop.lines().back(), "line " + std::to_string(total - 1)) << "the newest lines are kept";

  Loop bytes;
  auto big = bytes.batcher();
  const std::string mb(1u << 20, 'x');
  // Ten lines of 1 MiB test the byte limit, which applies apart from the line count; sent and
  // skipped must still add up to ten.
  for (int i = 0; i < 10; ++i) big->add(mb);
  bytes.turn();
  EXPECT_LE(bytes.sent[0]["lines"].size() * mb.size(), qor::lines::most_bytes);
  EXPECT_EQ(bytes.sent[0]["skipped"].get<std::size_t>() + bytes.sent[0]["lines"].size(), 10u);
}

TEST(Lines, FinishSendsWhatIsLeftAheadOfWhatIsPostedAfterIt) {
  Loop loop;
  auto b = loop.batcher();
  b->add("a");
  loop.turn();  // "a" sent; a delayed flush is queued
  b->add("b");
  b->add("c");
  b->finish();
  bool answered = false;
  // This stands for a reply posted after `finish`: "b" and "c" must be sent before it runs. The
  // two payloads are then {a} and {b, c}.
  loop.queue.push_back([&] {
    answered = true;
    EXPECT_EQ(loop.lines(), (std::vector<std::string>{"a", "b", "c"})) << "every line before the answer";
  });
  loop.turn();
  EXPECT_TRUE(answered);
  loop.turn();
  EXPECT_EQ(loop.sent.size(), 2u) << "nothing is sent twice";
}

TEST(Lines, LinesFromAnotherThreadAllArriveOnce) {
  Loop loop;
  auto b = loop.batcher();
  std::thread producer([&] {
    for (int i = 0; i < 20'000; ++i) b->add(std::to_string(i));
  });
  // `Loop` has no lock, so the producer must be joined before this thread touches the queue.
  producer.join();
  b->finish();
  // The bound on turns keeps a batcher that goes on rescheduling from hanging the test.
  for (int i = 0; i < 10 && !loop.queue.empty(); ++i) loop.turn();
  auto got = loop.lines();
  ASSERT_FALSE(got.empty());
  std::size_t skipped = 0;
  for (const auto& p : loop.sent) skipped += p.value("skipped", std::size_t{0});
  EXPECT_EQ(got.size() + skipped, 20'000u);
  EXPECT_EQ(got.back(), "19999");
}

}  // namespace
