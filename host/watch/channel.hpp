#pragma once
// The signal channel: unbounded, empty messages, any number of senders, one receiver.
// The channel closes when the last sender is gone; sending never blocks.
#include <chrono>
#include <memory>

namespace qor::watch {

namespace detail {
struct ChannelState;
}

class Sender {
 public:
  Sender(const Sender& other);
  Sender& operator=(const Sender& other);
  Sender(Sender&& other) noexcept;
  Sender& operator=(Sender&& other) noexcept;
  ~Sender();

  void send() const;
  // Lets go of this end early; a released sender sends nothing.
  void release();

 private:
  friend struct Channel;
  explicit Sender(std::shared_ptr<detail::ChannelState> state);
  std::shared_ptr<detail::ChannelState> state_;
};

enum class Received { message, timeout, closed };

class Receiver {
 public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // Waits without limit; false when the channel is closed and drained.
  bool recv();
  // Waits at most `limit`. Messages already sent are received before a close is seen.
  Received recv_for(std::chrono::steady_clock::duration limit);

 private:
  friend struct Channel;
  explicit Receiver(std::shared_ptr<detail::ChannelState> state);
  std::shared_ptr<detail::ChannelState> state_;
};

struct Channel {
  Sender sender;
  Receiver receiver;
  static Channel open();
};

}  // namespace qor::watch
