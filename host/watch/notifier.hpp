#pragma once
// The file-system watcher seen by Watch: folders watched recursively or not, and one handler
// that receives every notification on the watcher's own thread. Each platform supplies one
// backend behind make_notifier (inotify on Linux).
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qor::watch {

enum class Kind {
  any,
  access,  // opened, read, or closed without a write: nothing changed
  create,
  modify,  // contents, metadata or name
  remove,
  other,
  // A watched root went away (the watch waits for it to return) and came back (watched again;
  // what it holds then is reported as created). The path is the root.
  root_lost,
  root_back,
};

std::string_view kind_name(Kind kind);

struct Change {
  Kind kind = Kind::any;
  std::vector<std::filesystem::path> paths;
};

// A change, or the text of an error the service reported (such as a lost queue).
using Notification = std::expected<Change, std::string>;
using Handler = std::function<void(const Notification&)>;

enum class Mode { recursive, flat };

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Errors are the system's text, without the path.
  virtual std::expected<void, std::string> watch(const std::filesystem::path& dir, Mode mode) = 0;
  virtual std::expected<void, std::string> unwatch(const std::filesystem::path& dir) = 0;
};

using NotifierFactory = std::function<std::expected<std::unique_ptr<Notifier>, std::string>(Handler)>;

// The platform's backend. Destroying it stops its thread; the handler is not called afterwards.
std::expected<std::unique_ptr<Notifier>, std::string> make_notifier(Handler handler);

}  // namespace qor::watch
