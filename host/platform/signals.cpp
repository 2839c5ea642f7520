/*
 * Carries a Unix signal out of signal context: the handler writes the signal number as one byte
 * into a socket pair, and a notifier on the other end reads it back and runs the callback from the
 * event loop.
 */
#include "signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <cerrno>

namespace qor::platform {
namespace {

int pair[2] = {-1, -1};

// Only what a signal handler may do: one write, errno kept.
void on_raw_signal(int sig) {
  int saved = errno;
  unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] auto n = ::write(pair[1], &b, 1);
  errno = saved;
}

}  // namespace

void quit_on_signals(QObject* parent, std::function<void(int)> on_signal) {
  // The pair must exist before the handlers are installed. Non-blocking ends keep a full buffer
  // from hanging the handler and let the drain loop stop when empty.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) return;
  auto* notifier = new QSocketNotifier(pair[0], QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, parent, [on_signal = std::move(on_signal)] {
    unsigned char b = 0;
    while (::read(pair[0], &b, 1) == 1) on_signal(b);
  });
  struct sigaction sa{};
  sa.sa_handler = on_raw_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace qor::platform
