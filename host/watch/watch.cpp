/*
 * Watches the home folder and the parent folders of registered files, and turns the changes that
 * matter into signals for a debounce thread, which calls the emitter. Notifications arrive through
 * the notifier's handler, where Relevant filters them and sends at most one signal each; focused
 * feeds the same channel. The handler and Watcher share the Registered sets under their own lock,
 * so register_paths can swap them while events come in. start brings up the debounce thread first
 * and the notifier last, and the destructor takes them down in reverse.
 */
#include "watch.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "bridge/paths.hpp"
#include "shell/log.hpp"

namespace qor {
namespace watch {

namespace fs = std::filesystem;

void Relevant::handle_event(const Notification& notification) const {
  if (!notification) {
    log::failed("watch.event", notification.error());
    return;
  }
  // Dropped before the paths are compared: otherwise merely reading a registered file would signal
  // a change, and a reader answering that event could set off the next.
  if (notification->kind == Kind::access) return;
  if (notification->kind == Kind::root_lost || notification->kind == Kind::root_back) {
    const bool back = notification->kind == Kind::root_back;
    nlohmann::ordered_json detail;
    detail["directory"] = notification->paths.empty() ? std::string() : notification->paths.front().string();
    detail["state"] = back ? "back" : "lost";
    log::event("watch.root", back ? "ok" : "fail", detail);
    return;
  }
  std::lock_guard guard(registered->lock);
  for (const auto& path : notification->paths) {
    if (path == credentials || path == recents || at_or_below(path, setup) || registered->files.contains(path)) {
      sender.send();
      return;
    }
  }
}

Relevant relevant(const fs::path& home, std::shared_ptr<Registered> registered, Sender sender) {
  return Relevant{home / "credentials.json", home / "recents.json", home / "setup", std::move(registered),
                  std::move(sender)};
}

// Resolves only the parent and keeps the last name, so the file need not exist yet, and a file
// that is itself a link keeps its own name. If /link points to /real, /link/a.json becomes
// /real/a.json. Where the parent cannot be resolved, the path comes back unchanged.
fs::path canonical(const fs::path& path) {
  fs::path name = path.filename();
  if (name.empty() || name == "." || name == ".." || !path.has_parent_path()) return path;
  std::error_code ec;
  fs::path parent = fs::canonical(path.parent_path(), ec);
  if (ec) return path;
  return parent / name;
}

// Files in one folder share one entry: /a/x and /a/y give just /a. A bare root such as / has no
// file part and adds nothing.
std::set<fs::path> parents(const std::set<fs::path>& paths) {
  std::set<fs::path> out;
  for (const auto& p : paths)
    if (p.has_relative_path()) out.insert(p.parent_path());
  return out;
}

// The base must not end in a slash: that adds an empty last component, which /a/b/c would not
// match against /a/b/.
bool at_or_below(const fs::path& path, const fs::path& base) {
  auto a = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++a)
    if (a == path.end() || *a != *b) return false;
  return true;
}

}  // namespace watch

namespace {

namespace fs = std::filesystem;

class Watcher final : public Watch {
 public:
  Watcher(fs::path home, watch::Sender sender, std::shared_ptr<watch::Registered> registered, Options options)
      : home_(std::move(home)),
        sender_(std::move(sender)),
        registered_(std::move(registered)),
        spacing_(options.focus_spacing),
        clock_(options.clock ? std::move(options.clock) : Clock(std::chrono::steady_clock::now)) {}

  // Order matters: the notifier's thread and handler go first, then the last sender, which
  // closes the channel and lets the debounce thread finish.
  ~Watcher() override {
    {
      std::lock_guard guard(watcher_lock_);
      // The handler holds a Sender of its own, so the channel stays open while the notifier lives;
      // joining the debounce thread before this would wait for a close that cannot come.
      notifier_.reset();
    }
    sender_.release();
    if (debouncer_.joinable()) {
      if (debouncer_.get_id() == std::this_thread::get_id())
        debouncer_.detach();  // dropped from inside the emitter; the thread ends on its own
      else
        debouncer_.join();
    }
  }

  void adopt(std::thread debouncer) { debouncer_ = std::move(debouncer); }

  std::expected<void, std::string> watch_home(std::unique_ptr<watch::Notifier> notifier) {
    std::lock_guard guard(watcher_lock_);
    notifier_ = std::move(notifier);
    if (auto ok = notifier_->watch(home_, watch::Mode::recursive); !ok)
      return std::unexpected("watch " + home_.string() + ": " + ok.error());
    return {};
  }

  // Replaces the registered set rather than adding to it, and skips relative paths. A folder that
  // cannot be watched is logged and left out of dirs, while its files stay registered and the call
  // still succeeds.
  std::expected<void, std::string> register_paths(const std::vector<std::string>& paths) override {
    std::set<fs::path> wanted;
    for (const auto& text : paths) {
      fs::path p(text);
      if (p.is_absolute()) wanted.insert(watch::canonical(p));
    }

    std::lock_guard guard(watcher_lock_);
    std::set<fs::path> old;
    {
      // Held only for the comparison and copy, then let go before the notifier is called, because
      // the handler needs this lock for incoming events.
      std::lock_guard reg(registered_->lock);
      if (wanted == registered_->files) return {};
      old = registered_->dirs;
    }
    for (const auto& dir : old) (void)notifier_->unwatch(dir);

    std::set<fs::path> dirs;
    for (const auto& dir : watch::parents(wanted)) {
      if (watch::at_or_below(dir, home_)) continue;  // the recursive home watch covers it
      if (auto ok = notifier_->watch(dir, watch::Mode::flat); ok) {
        dirs.insert(dir);
      } else {
        nlohmann::ordered_json detail;
        detail["directory"] = dir.string();
        detail["error"] = ok.error();
        log::event("watch.register", "fail", detail);
      }
    }

    std::lock_guard reg(registered_->lock);
    registered_->files = std::move(wanted);
    registered_->dirs = std::move(dirs);
    return {};
  }

  // A skipped call does not move focused_at_, so steady calls cannot hold the signal off. With a
  // spacing of 5 s, calls at 0, 3 and 6 s send at 0 and 6.
  void focused() override {
    auto now = clock_();
    std::lock_guard guard(focus_lock_);
    if (focused_at_ && now - *focused_at_ < spacing_) return;
    focused_at_ = now;
    sender_.send();
  }

  fs::path home() const override { return home_; }

  std::set<fs::path> files() const override {
    std::lock_guard reg(registered_->lock);
    return registered_->files;
  }

  std::set<fs::path> dirs() const override {
    std::lock_guard reg(registered_->lock);
    return registered_->dirs;
  }

 private:
  const fs::path home_;
  std::mutex watcher_lock_;  // taken before registered_->lock when both are held
  std::unique_ptr<watch::Notifier> notifier_;
  watch::Sender sender_;
  std::shared_ptr<watch::Registered> registered_;
  const std::chrono::steady_clock::duration spacing_;
  const Clock clock_;
  std::mutex focus_lock_;
  std::optional<std::chrono::steady_clock::time_point> focused_at_;
  std::thread debouncer_;
};

}  // namespace

std::expected<std::shared_ptr<Watch>, std::string> Watch::start(Emit emit, const fs::path& home) {
  return start(std::move(emit), home, Options{});
}

std::expected<std::shared_ptr<Watch>, std::string> Watch::start(Emit emit, const fs::path& home, Options options) {
  if (auto made = paths::ensure_private_dir(home); !made) return std::unexpected(made.error());
  std::error_code ec;
  // Needs the folder to exist, hence the creation above. Notified paths are built from the watched
  // path, so the names Relevant compares must start from the same resolved home.
  fs::path real = fs::canonical(home, ec);
  if (ec) return std::unexpected("resolve " + home.string() + ": " + ec.message());

  auto channel = watch::Channel::open();
  std::thread debouncer;
  try {
    debouncer = std::thread(watch::debounce, std::move(channel.receiver), options.quiet, std::move(emit));
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }

  auto registered = std::make_shared<watch::Registered>();
  // Copies the sender, so it has to come before channel.sender is moved into the Watcher.
  auto matcher = watch::relevant(real, registered, channel.sender);
  auto factory = options.make_notifier ? std::move(options.make_notifier) : watch::NotifierFactory(watch::make_notifier);
  // Built before the notifier so that any failure below releases everything through its destructor.
  auto self = std::make_shared<Watcher>(real, std::move(channel.sender), registered, std::move(options));
  // From here the destructor joins the thread on the error returns below; destroying a std::thread
  // that is still joinable would end the program.
  self->adopt(std::move(debouncer));

  auto notifier = factory([matcher = std::move(matcher)](const watch::Notification& n) { matcher.handle_event(n); });
  if (!notifier) return std::unexpected("create watcher: " + notifier.error());
  if (auto ok = self->watch_home(std::move(*notifier)); !ok) return std::unexpected(ok.error());

  nlohmann::ordered_json detail;
  detail["home"] = real.string();
  log::event("watch.start", "ok", detail);
  return self;
}

}  // namespace qor
