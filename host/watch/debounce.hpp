#pragma once
// The body of the debounce thread: a burst of signals becomes one change event, sent once the
// signals have paused for the quiet period.
#include <chrono>
#include <expected>
#include <functional>
#include <string>

#include "channel.hpp"

namespace qor::watch {

inline constexpr std::chrono::milliseconds quiet_period{300};

// Sends qor://changed (payload null) to every window.
using Emit = std::function<std::expected<void, std::string>()>;

// Returns when the channel closes; a burst cut short by the close still gets its event.
void debounce(Receiver receiver, std::chrono::steady_clock::duration quiet, const Emit& emit);

}  // namespace qor::watch
