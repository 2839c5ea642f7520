#include "notifier.hpp"

// Platforms without a backend yet: start fails cleanly and the program runs without a watcher.
namespace qor::watch {

std::expected<std::unique_ptr<Notifier>, std::string> make_notifier(Handler) {
  return std::unexpected(std::string("no file-system watcher on this platform"));
}

}  // namespace qor::watch
