/*
 * Counts signals rather than queueing them: send adds one to a pending count under the mutex, and
 * the receiver waits on the condition variable and takes one off. Each attached Sender holds one
 * unit of the sender count, and a count of zero means closed. Both ends own the state jointly
 * through shared_ptr.
 */
#include "channel.hpp"

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace qor::watch {

namespace detail {
struct ChannelState {
  std::mutex lock;
  std::condition_variable ready;
  std::size_t pending = 0;
  std::size_t senders = 0;
};
}  // namespace detail

namespace {
void attach(const std::shared_ptr<detail::ChannelState>& s) {
  if (!s) return;
  std::lock_guard guard(s->lock);
  ++s->senders;
}
void detach(std::shared_ptr<detail::ChannelState>& s) {
  if (!s) return;
  bool closed = false;
  {
    std::lock_guard guard(s->lock);
    closed = --s->senders == 0;
  }
  // A receiver may be asleep with nothing pending; without this wake-up it would not notice that
  // the last sender has gone.
  if (closed) s->ready.notify_all();
  s.reset();
}
}  // namespace

Sender::Sender(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) { attach(state_); }
Sender::Sender(const Sender& other) : state_(other.state_) { attach(state_); }
Sender& Sender::operator=(const Sender& other) {
  if (this != &other) {
    auto next = other.state_;
    attach(next);
    detach(state_);
    state_ = std::move(next);
  }
  return *this;
}
// The count moves with the pointer: the moved-from sender is left null, so its destructor detaches
// nothing.
Sender::Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
Sender& Sender::operator=(Sender&& other) noexcept {
  if (this != &other) {
    detach(state_);
    state_ = std::move(other.state_);
  }
  return *this;
}
Sender::~Sender() { detach(state_); }

void Sender::release() { detach(state_); }

void Sender::send() const {
  if (!state_) return;
  {
    std::lock_guard guard(state_->lock);
    ++state_->pending;
  }
  state_->ready.notify_one();
}

Receiver::Receiver(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {}

bool Receiver::recv() {
  std::unique_lock guard(state_->lock);
  state_->ready.wait(guard, [&] { return state_->pending > 0 || state_->senders == 0; });
  if (state_->pending == 0) return false;
  --state_->pending;
  return true;
}

Received Receiver::recv_for(std::chrono::steady_clock::duration limit) {
  std::unique_lock guard(state_->lock);
  bool woke = state_->ready.wait_for(guard, limit, [&] { return state_->pending > 0 || state_->senders == 0; });
  // Checked before the close: with two signals pending and no senders, three calls give message,
  // message, closed.
  if (state_->pending > 0) {
    --state_->pending;
    return Received::message;
  }
  return woke ? Received::closed : Received::timeout;
}

Channel Channel::open() {
  auto state = std::make_shared<detail::ChannelState>();
  return Channel{Sender(state), Receiver(state)};
}

}  // namespace qor::watch
