#pragma once
// Watches the tool home and the agents' configuration files; tells the page when they settle.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qor {

class Watch {
 public:
  // Sends qor://changed to every window; an error is logged as watch.emit.
  using Emit = std::function<std::expected<void, std::string>()>;

  static std::expected<std::shared_ptr<Watch>, std::string> start(Emit emit, const std::filesystem::path& home);

  virtual ~Watch() = default;
  // Blocking (run on the pool); `paths` are absolute.
  virtual std::expected<void, std::string> register_paths(const std::vector<std::string>& paths) = 0;
  // The main window gained focus.
  virtual void focused() = 0;
};

}  // namespace qor
