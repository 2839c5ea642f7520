#pragma once
// The lines of one streamed run on their way to the page: handed over a batch at a time, at a
// bounded rate, so that a tool printing without end neither floods the event loop and the page
// nor grows the host. When the page falls behind, the oldest lines not yet sent give way; they
// are counted as skipped. The run's answer never depends on them, and the page keeps only a tail.
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qor::lines {

inline constexpr std::size_t most_lines = 5'000;
inline constexpr std::size_t most_bytes = 2u << 20;
inline constexpr std::chrono::milliseconds spacing{40};

class Batcher : public std::enable_shared_from_this<Batcher> {
 public:
  // Runs a function on the event-loop thread, now or after a delay, in posting order.
  using Post = std::function<void(std::function<void()>)>;
  using PostLater = std::function<void(std::chrono::milliseconds, std::function<void()>)>;
  // Sends one payload {"id", "lines", ["skipped"]} to the page.
  using Emit = std::function<void(const nlohmann::ordered_json& payload)>;

  static std::shared_ptr<Batcher> make(std::string id, Post post, PostLater later, Emit emit);

  // Any thread. The first line after a pause goes out at once; later ones wait for the next batch.
  void add(std::string_view line);
  // After the run, before its answer is posted: what is left goes out ahead of the answer.
  void finish();

  // The pending lines as one payload, or null when there are none (tests and the flush).
  nlohmann::ordered_json take();

 private:
  Batcher(std::string id, Post post, PostLater later, Emit emit);
  void flush();

  const std::string id_;
  const Post post_;
  const PostLater later_;
  const Emit emit_;
  std::mutex lock_;
  std::deque<std::string> pending_;
  std::size_t bytes_ = 0;
  std::size_t skipped_ = 0;
  bool armed_ = false;  // a flush is posted or waiting for its turn
};

}  // namespace qor::lines
