/*
 * Runs the inotify notifier against real temporary folders. A handler records each notification
 * under a lock, the test changes files with ordinary calls, and then it polls the record from its
 * own thread: a positive check blocks until a match is there or a limit runs out, a negative one
 * sleeps first and then looks. The record grows until it is cleared, so a test clears it before
 * repeating a change it has already seen.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "support.hpp"
#include "watch/notifier.hpp"

namespace {

using namespace watch_test;
using qor::watch::Kind;
using qor::watch::Mode;
using qor::watch::Notification;

// Everything the backend delivered, for polling from the test thread.
class Seen {
 public:
  // The returned function holds a plain `this`, so the Seen must outlive the notifier that calls
  // it.
  qor::watch::Handler handler() {
    return [this](const Notification& n) {
      {
        std::lock_guard guard(lock_);
        all_.push_back(n);
      }
      more_.notify_all();
    };
  }
  bool wait(const std::function<bool(const Notification&)>& match, Clock::duration limit = 3s) {
    std::unique_lock guard(lock_);
    // The predicate looks at the whole record, so a notification that came before the call counts
    // too. False means the limit ran out with no match.
    return more_.wait_for(guard, limit, [&] { return std::any_of(all_.begin(), all_.end(), match); });
  }
  bool wait_change(const fs::path& path, std::optional<Kind> kind = {}, Clock::duration limit = 3s) {
    // An error notification holds no Change, so `n` is tested before it is dereferenced.
    return wait([&](const Notification& n) { return n && matches(*n, path, kind); }, limit);
  }
  // Lets late notifications arrive, then checks none matched.
  bool never(const fs::path& path, std::optional<Kind> kind = {}) {
    std::this_thread::sleep_for(300ms);
    std::lock_guard guard(lock_);
    return std::none_of(all_.begin(), all_.end(), [&](const Notification& n) { return n && matches(*n, path, kind); });
  }
  void clear() {
    std::lock_guard guard(lock_);
    all_.clear();
  }

 private:
  static bool matches(const qor::watch::Change& c, const fs::path& path, std::optional<Kind> kind) {
    // An empty kind accepts any kind, so the path alone decides.
    if (kind && c.kind != *kind) return false;
    return std::find(c.paths.begin(), c.paths.end(), path) != c.paths.end();
  }
  std::mutex lock_;
  std::condition_variable more_;
  std::vector<Notification> all_;
};

// Member order matters: `notifier` is destroyed before `seen`, so the handler's target is still
// alive while the notifier shuts down.
struct Backend {
  Seen seen;
  std::unique_ptr<qor::watch::Notifier> notifier;
  Backend() {
    auto made = qor::watch::make_notifier(seen.handler());
    if (!made) throw std::runtime_error(made.error());
    notifier = std::move(*made);
  }
};

TEST(Inotify, RecursiveWatchFollowsNewFolders) {
  TempDir dir;
  fs::create_directories(dir / "old/deep");
  Backend b;
  ASSERT_TRUE(b.notifier->watch(dir.path(), Mode::recursive));

  write_file(dir / "old/deep/a.json", "1");
  EXPECT_TRUE(b.seen.wait_change(dir / "old/deep/a.json", Kind::modify));

  // Made in one go: the inner folders may exist before their parent is watched.
  fs::create_directories(dir / "new/x/y");
  write_file(dir / "new/x/y/b.json", "1");
  // Any kind will do here, because this write races with the watches being set on the new folders.
  // The second write, made once the first was seen, must come as modify.
  EXPECT_TRUE(b.seen.wait_change(dir / "new/x/y/b.json"));
  b.seen.clear();
  write_file(dir / "new/x/y/b.json", "2");
  EXPECT_TRUE(b.seen.wait_change(dir / "new/x/y/b.json", Kind::modify));

  // Removed and made again: the new folder is a new inode with a new watch.
  fs::remove_all(dir / "new");
  EXPECT_TRUE(b.seen.wait_change(dir / "new", Kind::remove));
  fs::create_directories(dir / "new/x");
  // Nothing is awaited for the new folders, so this pause gives the notifier time to watch `new/x`
  // before the write.
  std::this_thread::sleep_for(100ms);
  b.seen.clear();
  write_file(dir / "new/x/c.json", "1");
  EXPECT_TRUE(b.seen.wait_change(dir / "new/x/c.json", Kind::modify));
}

TEST(Inotify, MovedFoldersReportTheirNewNames) {
  TempDir dir, outside;
  fs::create_directories(dir / "a/inner");
  Backend b;
  ASSERT_TRUE(b.notifier->watch(dir.path(), Mode::recursive));

  fs::rename(dir / "a", dir / "b");
  EXPECT_TRUE(b.seen.wait_change(dir / "b", Kind::create));
  write_file(dir / "b/inner/x.json", "1");
  EXPECT_TRUE(b.seen.wait_change(dir / "b/inner/x.json"));
  // An inotify watch follows the folder and not its name, so a path remembered from before the
  // rename would show up here as `a/inner/x.json`.
  EXPECT_TRUE(b.seen.never(dir / "a/inner/x.json"));

  // Moved out of the tree: nothing more is reported for it, under any name.
  fs::rename(dir / "b", outside / "b");
  EXPECT_TRUE(b.seen.wait_change(dir / "b"));
  b.seen.clear();
  // The folder still exists, only elsewhere, so a watch left on it would report this write under
  // the old path.
  write_file(outside / "b/inner/y.json", "1");
  EXPECT_TRUE(b.seen.never(dir / "b/inner/y.json"));

  // Moved back in: watched again.
  fs::rename(outside / "b", dir / "c");
  EXPECT_TRUE(b.seen.wait_change(dir / "c", Kind::create));
  write_file(dir / "c/inner/z.json", "1");
  EXPECT_TRUE(b.seen.wait_change(dir / "c/inner/z.json"));
}

TEST(Inotify, FlatWatchStopsAtItsFolder) {
  TempDir dir;
  fs::create_directories(dir / "sub");
  Backend b;
  ASSERT_TRUE(b.notifier->watch(dir.path(), Mode::flat));
  write_file(dir / "sub/deep.json", "1");
  write_file(dir / "top.json", "1");
  // `top.json` is written after `deep.json`, so once it is seen the earlier write has had its
  // chance to be reported.
  EXPECT_TRUE(b.seen.wait_change(dir / "top.json", Kind::modify));
  EXPECT_TRUE(b.seen.never(dir / "sub/deep.json"));
  fs::create_directories(dir / "later");
  write_file(dir / "later/x.json", "1");
  EXPECT_TRUE(b.seen.never(dir / "later/x.json"));
}

TEST(Inotify, ReadingIsTheAccessKind) {
  TempDir dir;
  write_file(dir / "f.json", "content");
  Backend b;
  ASSERT_TRUE(b.notifier->watch(dir.path(), Mode::flat));
  EXPECT_EQ(read_file(dir / "f.json"), "content");
  EXPECT_TRUE(b.seen.wait_change(dir / "f.json", Kind::access));
  EXPECT_TRUE(b.seen.never(dir / "f.json", Kind::modify));
  EXPECT_TRUE(b.seen.never(dir / "f.json", Kind::create));
}

TEST(Inotify, UnwatchStopsAndErrorsAreTheSystemText) {
  TempDir dir;
  Backend b;
  auto missing = b.notifier->watch(dir / "missing", Mode::flat);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
  write_file(dir / "file", "x");
  auto file = b.notifier->watch(dir / "file", Mode::flat);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "Not a directory");
  EXPECT_FALSE(b.notifier->unwatch(dir.path()));  // never watched

  // The same notifier must still work after two failed watches and a failed unwatch.
  ASSERT_TRUE(b.notifier->watch(dir.path(), Mode::recursive));
  fs::create_directories(dir / "sub");
  // Waiting for `sub` gives the recursive watch a folder added after the start, which unwatch then
  // has to drop along with the root.
  EXPECT_TRUE(b.seen.wait_change(dir / "sub"));
  ASSERT_TRUE(b.notifier->unwatch(dir.path()));
  b.seen.clear();
  write_file(dir / "top.json", "1");
  write_file(dir / "sub/x.json", "1");
  EXPECT_TRUE(b.seen.never(dir / "top.json"));
  EXPECT_TRUE(b.seen.never(dir / "sub/x.json"));
}

// The handler holds the thread while the kernel queue overflows; folders made meanwhile are
// found by the rescan that follows.
TEST(Inotify, OverflowIsAnErrorAndLostFoldersAreFound) {
  TempDir dir;
  std::atomic<bool> hold{true};
  Seen seen;
  auto inner = seen.handler();
  // The lambda refers to `hold` and `inner`, which are declared before `notifier` and so outlive
  // it.
  auto made = qor::watch::make_notifier([&](const Notification& n) {
    while (hold) std::this_thread::sleep_for(5ms);
    inner(n);
  });
  ASSERT_TRUE(made);
  auto notifier = std::move(*made);
  ASSERT_TRUE(notifier->watch(dir.path(), Mode::recursive));

  long limit = 16384;
  if (std::ifstream in("/proc/sys/fs/inotify/max_queued_events"); in) in >> limit;
  write_file(dir / "first", "");
  std::this_thread::sleep_for(100ms);  // the thread is now held by the handler
  // With a limit of 16384 this makes 8292 files. At three events each that is 24876, and even two
  // each, 16584, would overfill the queue.
  for (long i = 0; i < limit / 2 + 100; ++i) {
    int fd = ::open((dir / ("f" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);  // create, open, close-with-write: three events each
  }
  fs::create_directories(dir / "lost/inner");  // its creation falls beyond the full queue
  hold = false;
  // The longer limit leaves time to work through the backlog that piled up while the handler was
  // held.
  EXPECT_TRUE(seen.wait([](const Notification& n) { return !n && n.error() == "event queue overflow"; }, 10s));
  std::this_thread::sleep_for(200ms);
  write_file(dir / "lost/inner/x.json", "1");
  EXPECT_TRUE(seen.wait_change(dir / "lost/inner/x.json", {}, 10s));
}

TEST(Inotify, ManyBackendsStartAndStop) {
  TempDir dir;
  // Each round destroys its Backend. If instances stayed open, make_notifier would in time fail
  // and the constructor would throw.
  for (int i = 0; i < 200; ++i) {  // more than the default per-user instance limit
    Backend b;
    ASSERT_TRUE(b.notifier->watch(dir.path(), Mode::recursive));
  }
}

}  // namespace
