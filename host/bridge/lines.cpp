/*
 * Lines gather under a lock from the threads that call add(), and flush() carries them to the page
 * in batches. The first line posts a flush, which sends what take() hands it and schedules the
 * next one. A flush that finds nothing clears armed_, so the next add() posts again.
 */
#include "lines.hpp"

#include <utility>

namespace qor::lines {

Batcher::Batcher(std::string id, Post post, PostLater later, Emit emit)
    : id_(std::move(id)), post_(std::move(post)), later_(std::move(later)), emit_(std::move(emit)) {}

std::shared_ptr<Batcher> Batcher::make(std::string id, Post post, PostLater later, Emit emit) {
  return std::shared_ptr<Batcher>(new Batcher(std::move(id), std::move(post), std::move(later), std::move(emit)));
}

void Batcher::add(std::string_view line) {
  bool post_now = false;
  {
    std::lock_guard guard(lock_);
    pending_.emplace_back(line);
    bytes_ += line.size();
    // The newest line stays even when it alone exceeds most_bytes. With 5,001 short lines pending,
    // the oldest goes and skipped_ grows by one.
    while (pending_.size() > 1 && (pending_.size() > most_lines || bytes_ > most_bytes)) {
      bytes_ -= pending_.front().size();
      pending_.pop_front();
      ++skipped_;
    }
    if (!armed_) armed_ = post_now = true;
  }
  // Posted after the lock is released, since flush() takes the same lock.
  if (post_now) post_([self = shared_from_this()] { self->flush(); });
}

nlohmann::ordered_json Batcher::take() {
  std::deque<std::string> lines;
  std::size_t skipped = 0;
  {
    std::lock_guard guard(lock_);
    lines.swap(pending_);
    bytes_ = 0;
    std::swap(skipped, skipped_);
  }
  if (lines.empty() && skipped == 0) return nullptr;
  nlohmann::ordered_json payload;
  payload["id"] = id_;
  auto& list = payload["lines"] = nlohmann::ordered_json::array();
  for (auto& l : lines) list.push_back(std::move(l));
  if (skipped > 0) payload["skipped"] = skipped;
  return payload;
}

void Batcher::flush() {
  auto payload = take();
  if (payload.is_null()) {
    std::lock_guard guard(lock_);
    // A line may have come in since take(): it still needs this flush.
    if (pending_.empty() && skipped_ == 0) {
      armed_ = false;
      return;
    }
  } else {
    emit_(payload);
  }
  // armed_ is still true, so lines added during the 40 ms wait share the next payload.
  auto again = [self = shared_from_this()] { self->flush(); };
  if (later_)
    later_(spacing, std::move(again));
  else
    post_(std::move(again));
}

void Batcher::finish() {
  // armed_ is left alone: a flush still waiting finds nothing and disarms itself.
  post_([self = shared_from_this()] {
    auto payload = self->take();
    if (!payload.is_null()) self->emit_(payload);
  });
}

}  // namespace qor::lines
