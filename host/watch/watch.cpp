#include "watch.hpp"

// Placeholder until the watcher lands.
namespace qor {
std::expected<std::shared_ptr<Watch>, std::string> Watch::start(Emit, const std::filesystem::path&) {
  return std::unexpected(std::string("file watching not built"));
}
}  // namespace qor
