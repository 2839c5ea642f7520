/*
 * Reports folder changes through one inotify instance, with a thread that turns raw events into
 * Notifications. watch and unwatch edit the tables on the caller's thread; the loop thread updates
 * the same tables under lock_ and calls the handler once the lock is released. Problems met inside
 * watch are parked in pending_, and an eventfd wakes the loop to deliver them. A root whose folder
 * vanishes goes into lost_, and a sentinel watch on the nearest existing folder above prompts
 * another look for it.
 */
#include "inotify.hpp"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace qor::watch::inotify {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t access_events = IN_ACCESS | IN_OPEN | IN_CLOSE_NOWRITE;
constexpr std::uint32_t change_events = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t folder_mask = access_events | change_events | IN_ONLYDIR;
// On the nearest folder above a lost root: anything that may bring the root back.
constexpr std::uint32_t sentinel_mask = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                        IN_MASK_ADD;

std::string error_text(int err) { return std::system_category().message(err); }

// Compares whole path components, so /a/bc is not below /a/b: the root and a match, then bc
// differs from b. A path shorter than the base fails as well, and equal paths pass.
bool at_or_below(const fs::path& p, const fs::path& base) {
  auto a = p.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++a)
    if (a == p.end() || *a != *b) return false;
  return true;
}

// The first match wins. The old name of a move counts as modify and the new one as create; bits
// outside these groups, such as an unmount, give other.
Kind classify(std::uint32_t mask) {
  if (mask & (IN_CREATE | IN_MOVED_TO)) return Kind::create;
  if (mask & (IN_DELETE | IN_DELETE_SELF)) return Kind::remove;
  if (mask & (IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVE_SELF)) return Kind::modify;
  if (mask & access_events) return Kind::access;
  return Kind::other;
}

class Inotify final : public Notifier {
 public:
  Inotify(int fd, int wake, Handler handler) : fd_(fd), wake_(wake), handler_(std::move(handler)) {}

  ~Inotify() override {
    // Set before the poke, so the woken loop sees it and returns; the descriptors are closed only
    // after the join, when the loop no longer uses them.
    stopping_ = true;
    poke();
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
    ::close(wake_);
  }

  void run() { thread_ = std::thread([this] { loop(); }); }

  std::expected<void, std::string> watch(const fs::path& dir, Mode mode) override {
    std::vector<Notification> late;
    {
      std::lock_guard guard(lock_);
      bool was_root = roots_.contains(dir);
      roots_[dir] = mode;
      if (int err = add(dir, dir, true); err != 0) {
        if (!was_root) roots_.erase(dir);
        return std::unexpected(error_text(err));
      }
      if (mode == Mode::recursive) walk_below(dir, dir, false, late);
      if (late.empty()) return {};
      // The handler runs on the loop thread, so errors found here are queued for it instead of
      // being delivered from the caller's thread.
      for (auto& n : late) pending_.push_back(std::move(n));
    }
    poke();
    return {};
  }

  std::expected<void, std::string> unwatch(const fs::path& dir) override {
    std::lock_guard guard(lock_);
    if (roots_.erase(dir) == 0) return std::unexpected(error_text(EINVAL));
    lost_.erase(dir);
    rearm_sentinels();
    for (auto it = nodes_.begin(); it != nodes_.end();) {
      it->second.roots.erase(dir);
      it = it->second.roots.empty() ? drop(it) : std::next(it);
    }
    return {};
  }

 private:
  // The kernel gives one descriptor per folder, however many roots reach it, so each entry lists
  // the roots that need it. With roots A and B, unwatching A leaves B and the watch stays; when
  // the set empties, the entry is dropped.
  struct Node {
    fs::path path;
    std::set<fs::path> roots;
  };

  void poke() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
  }

  // The same descriptor may also serve as a sentinel; removing the kernel watch then would let a
  // lost root return unnoticed. The result is the next entry, so callers can drop while iterating.
  std::map<int, Node>::iterator drop(std::map<int, Node>::iterator it) {
    if (!sentinels_.contains(it->first)) ::inotify_rm_watch(fd_, it->first);
    return nodes_.erase(it);
  }

  // The nearest folder above `root` that exists now.
  static fs::path nearest_existing(const fs::path& root) {
    // Climbs until a folder exists: for /a/b/c with only /a present it tries /a/b, then returns
    // /a. The root path ends the climb even if the check fails there.
    fs::path p = root.parent_path();
    std::error_code ec;
    while (!p.empty() && !fs::is_directory(p, ec)) {
      if (p == p.root_path()) break;
      p = p.parent_path();
    }
    return p;
  }

  // One sentinel watch per folder above a lost root; watches that no lost root needs go.
  void rearm_sentinels() {
    std::map<int, fs::path> wanted;
    for (const auto& root : lost_) {
      fs::path above = nearest_existing(root);
      // IN_MASK_ADD keeps the events already asked for if this folder is also an ordinary watched
      // one; without it the sentinel's smaller mask would replace them.
      int wd = ::inotify_add_watch(fd_, above.c_str(), sentinel_mask);
      if (wd >= 0) wanted[wd] = above;
    }
    for (const auto& [wd, path] : sentinels_)
      if (!wanted.contains(wd) && !nodes_.contains(wd)) ::inotify_rm_watch(fd_, wd);
    sentinels_ = std::move(wanted);
  }

  // The root's own folder is gone: forget what was watched below it and wait for it above.
  void lose_root(const fs::path& root, std::vector<Notification>& out) {
    if (!roots_.contains(root) || lost_.contains(root)) return;
    for (auto it = nodes_.begin(); it != nodes_.end();) {
      if (!it->second.roots.contains(root)) {
        ++it;
        continue;
      }
      it->second.roots.erase(root);
      it = it->second.roots.empty() ? drop(it) : std::next(it);
    }
    lost_.insert(root);
    out.push_back(Change{Kind::root_lost, {root}});
    retry_lost(out);
  }

  // Watches again every lost root that exists now; the others wait on the nearest folder above.
  void retry_lost(std::vector<Notification>& out) {
    // A folder that exists but cannot be watched keeps appeared true, so the bound of 64 rounds
    // ends what could otherwise spin with lock_ held.
    for (int round = 0; round < 64 && !lost_.empty(); ++round) {
      for (auto it = lost_.begin(); it != lost_.end();) {
        const fs::path root = *it;
        std::error_code ec;
        if (!fs::is_directory(root, ec) || add(root, root, true) != 0) {
          ++it;
          continue;
        }
        it = lost_.erase(it);
        out.push_back(Change{Kind::root_back, {root}});
        if (roots_[root] == Mode::recursive) {
          walk_below(root, root, true, out);
        } else if (DIR* d = ::opendir(root.c_str())) {
          while (dirent* e = ::readdir(d)) {
            std::string_view name = e->d_name;
            if (name != "." && name != "..") out.push_back(Change{Kind::create, {root / name}});
          }
          ::closedir(d);
        }
      }
      rearm_sentinels();
      // A root made between the look and the sentinel's arming would be missed: look again.
      bool appeared = false;
      for (const auto& root : lost_) {
        std::error_code ec;
        if (fs::is_directory(root, ec)) appeared = true;
      }
      if (!appeared) break;
    }
  }

  // Adds one folder for `root`. A folder already watched under another path was moved there.
  int add(const fs::path& dir, const fs::path& root, bool follow) {
    // There is no IN_MASK_ADD here: a sentinel on the same folder gets its mask replaced, which
    // loses nothing because folder_mask includes the sentinel's events. A root may be a symbolic
    // link; links found below it are not followed.
    std::uint32_t mask = folder_mask | (follow ? 0u : static_cast<std::uint32_t>(IN_DONT_FOLLOW));
    int wd = ::inotify_add_watch(fd_, dir.c_str(), mask);
    if (wd < 0) return errno;
    Node& node = nodes_[wd];
    node.path = dir;
    node.roots.insert(root);
    return 0;
  }

  // Watches every folder below `top` (already watched). The folder is watched before it is
  // listed, so an entry made meanwhile is either listed or reported. With `announce`, each
  // listed entry is reported as created: it may have appeared before its folder was watched.
  void walk_below(const fs::path& top, const fs::path& root, bool announce, std::vector<Notification>& out) {
    std::vector<fs::path> todo{top};
    while (!todo.empty()) {
      fs::path dir = std::move(todo.back());
      todo.pop_back();
      DIR* d = ::opendir(dir.c_str());
      if (d == nullptr) continue;  // gone or unreadable since it was watched
      while (dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        fs::path child = dir / name;
        if (announce) out.push_back(Change{Kind::create, {child}});
        bool is_dir = e->d_type == DT_DIR;
        // Some file systems leave the type out. lstat does not follow links, so a link to a folder
        // is not descended into and cannot lead the walk in a circle.
        if (e->d_type == DT_UNKNOWN) {
          struct stat st{};
          is_dir = ::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (!is_dir) continue;
        // ENOENT and ENOTDIR mean the entry vanished or was replaced after it was listed, which
        // needs no report; other errors, such as reaching the watch limit, leave the folder
        // unwatched and are passed on.
        int err = add(child, root, false);
        if (err == 0) {
          todo.push_back(std::move(child));
        } else if (err != ENOENT && err != ENOTDIR) {
          out.push_back(std::unexpected("watch " + child.string() + ": " + error_text(err)));
        }
      }
      ::closedir(d);
    }
  }

  std::vector<fs::path> recursive_roots(const Node& node) const {
    std::vector<fs::path> out;
    for (const auto& r : node.roots)
      if (auto it = roots_.find(r); it != roots_.end() && it->second == Mode::recursive) out.push_back(r);
    return out;
  }

  // A folder moved away takes its watches along; they are dropped, and added again under the
  // new name if it lands inside a recursive root.
  void forget_below(const fs::path& dir, const std::vector<fs::path>& roots) {
    for (auto it = nodes_.begin(); it != nodes_.end();) {
      if (!at_or_below(it->second.path, dir)) {
        ++it;
        continue;
      }
      for (const auto& r : roots) it->second.roots.erase(r);
      it = it->second.roots.empty() ? drop(it) : std::next(it);
    }
  }

  void take(const inotify_event& ev, std::vector<Notification>& out, bool& rescan) {
    if (ev.mask & IN_Q_OVERFLOW) {
      out.push_back(std::unexpected(std::string("event queue overflow")));
      rescan = true;
      return;
    }
    if (auto s = sentinels_.find(ev.wd); s != sentinels_.end()) {
      if (ev.mask & IN_IGNORED) sentinels_.erase(s);
      retry_lost(out);
      // A folder can be sentinel and watched folder at once; only then is the event also handled
      // as an ordinary one.
      if (!nodes_.contains(ev.wd)) return;
    }
    // Looked up only now because retry_lost can add and drop entries. Events still queued for a
    // dropped watch find nothing and end here.
    auto it = nodes_.find(ev.wd);
    if (it == nodes_.end()) return;
    const bool own_root = roots_.contains(it->second.path) && it->second.roots.contains(it->second.path);
    if (ev.mask & IN_IGNORED) {
      // IN_IGNORED says the kernel has already removed the watch, so the entry is erased without
      // inotify_rm_watch. The path is copied first because the entry holding it goes.
      fs::path gone = it->second.path;
      nodes_.erase(it);
      if (own_root) lose_root(gone, out);
      return;
    }
    // A root moved away keeps its watch on the moved folder: that is no longer the root.
    if (own_root && (ev.mask & IN_MOVE_SELF)) {
      fs::path gone = it->second.path;
      lose_root(gone, out);
      return;
    }
    // The kernel pads the name with zero bytes and len counts them: a.txt with a len of 16 gives a
    // name of 5 characters. An event on the watched folder itself has no name.
    std::string_view name(ev.name, ev.len == 0 ? 0 : ::strnlen(ev.name, ev.len));
    fs::path path = name.empty() ? it->second.path : it->second.path / name;
    out.push_back(Change{classify(ev.mask), {path}});
    if (!(ev.mask & IN_ISDIR) || name.empty()) return;
    auto roots = recursive_roots(it->second);
    if (roots.empty()) return;
    // A rename inside a root arrives as moved-from, then moved-to: the old entries go first, and
    // the new path is then watched and walked afresh.
    if (ev.mask & IN_MOVED_FROM) forget_below(path, roots);
    if (ev.mask & (IN_CREATE | IN_MOVED_TO)) {
      for (const auto& r : roots) {
        // After mkdir -p x/y, y may exist before x is watched; its event is then missing, and the
        // announcing walk reports it instead.
        int err = add(path, r, false);
        if (err == 0)
          walk_below(path, r, true, out);
        else if (err != ENOENT && err != ENOTDIR)
          out.push_back(std::unexpected("watch " + path.string() + ": " + error_text(err)));
      }
    }
  }

  void deliver(std::vector<Notification>& batch) {
    for (const auto& n : batch) handler_(n);
    batch.clear();
  }

  void drain(std::vector<Notification>& batch) {
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
      ssize_t got = ::read(fd_, buf, sizeof buf);
      if (got < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN) batch.push_back(std::unexpected("read events: " + error_text(errno)));
        return;
      }
      if (got == 0) return;
      bool rescan = false;
      {
        std::lock_guard guard(lock_);
        for (char* p = buf; p < buf + got;) {
          auto* ev = reinterpret_cast<inotify_event*>(p);
          take(*ev, batch, rescan);
          p += sizeof(inotify_event) + ev->len;
        }
        // Lost events may include new folders: look for folders still unwatched.
        if (rescan)
          for (const auto& [root, mode] : roots_)
            if (mode == Mode::recursive) walk_below(root, root, false, batch);
      }
      deliver(batch);
    }
  }

  void loop() {
    std::vector<Notification> batch;
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        batch.push_back(std::unexpected("wait for events: " + error_text(errno)));
        deliver(batch);
        return;
      }
      if (fds[1].revents & POLLIN) {
        // Reading resets the counter before pending_ is taken. An error queued after the swap
        // comes with a new poke, so it is not left waiting.
        std::uint64_t count = 0;
        [[maybe_unused]] auto n = ::read(wake_, &count, sizeof count);
        if (stopping_) return;
        {
          std::lock_guard guard(lock_);
          batch.swap(pending_);
        }
        deliver(batch);
      }
      if (fds[0].revents & POLLIN) drain(batch);
    }
  }

  int fd_;
  int wake_;
  Handler handler_;
  std::atomic<bool> stopping_{false};
  std::mutex lock_;  // nodes_, roots_, pending_; never held while the handler runs
  std::map<int, Node> nodes_;
  std::map<fs::path, Mode> roots_;
  std::set<fs::path> lost_;              // roots whose folder is gone
  std::map<int, fs::path> sentinels_;    // watches above lost roots
  std::vector<Notification> pending_;
  std::thread thread_;
};

}  // namespace

std::expected<std::unique_ptr<Notifier>, std::string> create(Handler handler) {
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return std::unexpected(error_text(errno));
  int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    // Saved before close, which may overwrite errno.
    int err = errno;
    ::close(fd);
    return std::unexpected(error_text(err));
  }
  auto self = std::make_unique<Inotify>(fd, wake, std::move(handler));
  try {
    self->run();
  } catch (const std::system_error& e) {
    // self closes both descriptors as it goes; no thread was started, so its destructor has
    // nothing to join.
    return std::unexpected(std::string(e.what()));
  }
  return self;
}

}  // namespace qor::watch::inotify

namespace qor::watch {

std::expected<std::unique_ptr<Notifier>, std::string> make_notifier(Handler handler) {
  return inotify::create(std::move(handler));
}

}  // namespace qor::watch
