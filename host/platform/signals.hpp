#pragma once
// A termination request from outside (SIGTERM, SIGINT, SIGHUP) ends the program the orderly way:
// through the event loop, so that the host can end its tool runs before it exits.
#include <functional>

class QObject;

namespace qor::platform {

// `on_signal` runs on the event-loop thread with the signal's number.
void quit_on_signals(QObject* parent, std::function<void(int)> on_signal);

}  // namespace qor::platform
