#include "debounce.hpp"

#include <exception>

#include "shell/log.hpp"

namespace qor::watch {

namespace {
// The emitter belongs to the window framework; whatever it does, this thread must go on.
void send_changed(const Emit& emit) {
  try {
    log::report("watch.emit", emit());
  } catch (const std::exception& e) {
    log::failed("watch.emit", e.what());
  } catch (...) {
    log::failed("watch.emit", "unknown error");
  }
}
}  // namespace

void debounce(Receiver receiver, std::chrono::steady_clock::duration quiet, const Emit& emit) {
  while (receiver.recv()) {
    Received next = Received::message;
    while (next == Received::message) next = receiver.recv_for(quiet);
    send_changed(emit);
    if (next == Received::closed) return;
  }
}

}  // namespace qor::watch
