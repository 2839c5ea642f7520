#pragma once
// Watches the tool home and the agents' configuration files; tells the page when they settle.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "channel.hpp"
#include "debounce.hpp"
#include "notifier.hpp"

namespace qor {

class Watch {
 public:
  // Sends qor://changed to every window; an error is logged as watch.emit.
  using Emit = watch::Emit;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  struct Options {
    std::chrono::steady_clock::duration quiet = watch::quiet_period;
    std::chrono::steady_clock::duration focus_spacing = std::chrono::seconds(3);
    Clock clock;                          // steady_clock::now when empty
    watch::NotifierFactory make_notifier;  // the platform's backend when empty
  };

  static std::expected<std::shared_ptr<Watch>, std::string> start(Emit emit, const std::filesystem::path& home);
  static std::expected<std::shared_ptr<Watch>, std::string> start(Emit emit, const std::filesystem::path& home,
                                                                  Options options);

  // Stops the watcher's threads; a burst still waiting for its quiet period is sent first.
  virtual ~Watch() = default;
  // Blocking (run on the pool); `paths` are absolute (relative ones are dropped here too).
  // Replaces the whole registration; always succeeds, folders that cannot be watched are logged.
  virtual std::expected<void, std::string> register_paths(const std::vector<std::string>& paths) = 0;
  // The main window gained focus. Never blocks.
  virtual void focused() = 0;

  // The canonical home folder, watched recursively.
  virtual std::filesystem::path home() const = 0;
  // The registered files (canonical) and the folders outside home watched for them.
  virtual std::set<std::filesystem::path> files() const = 0;
  virtual std::set<std::filesystem::path> dirs() const = 0;
};

namespace watch {

// What the page asked for; `dirs` are the folders outside home watched for `files`.
struct Registered {
  mutable std::mutex lock;
  std::set<std::filesystem::path> files;
  std::set<std::filesystem::path> dirs;
};

// What the notification handler matches against.
struct Relevant {
  std::filesystem::path credentials;  // equal
  std::filesystem::path recents;      // equal
  std::filesystem::path setup;        // at or below
  std::shared_ptr<Registered> registered;
  Sender sender;

  // Called on the file-system watcher's thread.
  void handle_event(const Notification& notification) const;
};

Relevant relevant(const std::filesystem::path& home, std::shared_ptr<Registered> registered, Sender sender);

// The canonical parent joined with the final name, so registered paths compare equal to the
// canonical paths the service reports; the path unchanged when that is not possible.
std::filesystem::path canonical(const std::filesystem::path& path);
std::set<std::filesystem::path> parents(const std::set<std::filesystem::path>& paths);
// Component-wise: /a/bc is not below /a/b.
bool at_or_below(const std::filesystem::path& path, const std::filesystem::path& base);

}  // namespace watch
}  // namespace qor
