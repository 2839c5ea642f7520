/*
 * Runs the complete watcher on a real home and agents folder under a temporary root and counts the
 * events it emits. The fixture starts it with a factory that wraps the real notifier and records
 * the watch and unwatch calls, so a test can check both what an edit sets off and what a new list
 * of paths changes. Event counts and the call list only grow, so tests note a starting point and
 * compare against it. FocusTest uses a clock set by hand, and the start tests work without the
 * fixture to check errors, threads and open files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "support.hpp"
#include "watch/watch.hpp"

namespace {

using namespace watch_test;
using qor::Watch;
using qor::watch::Mode;

// Every call the watcher makes on its file-system watcher, in order.
struct Calls {
  // Guards `list`, since registrations may come from several threads at once.
  std::mutex lock;
  std::vector<std::string> list;
  void add(std::string call) {
    std::lock_guard guard(lock);
    list.push_back(std::move(call));
  }
  std::vector<std::string> since(std::size_t from) {
    std::lock_guard guard(lock);
    // `from` is capped at the size, so a mark at or past the end gives an empty list. The result
    // is a copy that can be read without the lock.
    return {list.begin() + static_cast<std::ptrdiff_t>(std::min(from, list.size())), list.end()};
  }
  std::size_t size() {
    std::lock_guard guard(lock);
    return list.size();
  }
};

// The real backend, with its calls recorded.
class Recording final : public qor::watch::Notifier {
 public:
  Recording(std::unique_ptr<Notifier> inner, std::shared_ptr<Calls> calls)
      : inner_(std::move(inner)), calls_(std::move(calls)) {}
  std::expected<void, std::string> watch(const fs::path& dir, Mode mode) override {
    // Recorded before the call goes through, so a watch that fails is listed as well. The two
    // wordings let a test tell the home's recursive watch from the flat folder watches.
    calls_->add((mode == Mode::flat ? "watch " : "watch recursive ") + dir.string());
    return inner_->watch(dir, mode);
  }
  std::expected<void, std::string> unwatch(const fs::path& dir) override {
    calls_->add("unwatch " + dir.string());
    return inner_->unwatch(dir);
  }

 private:
  std::unique_ptr<Notifier> inner_;
  std::shared_ptr<Calls> calls_;
};

qor::watch::NotifierFactory recording(std::shared_ptr<Calls> calls) {
  // The shared pointer is captured by value, so the record lives as long as anything still writes
  // to it.
  return [calls](qor::watch::Handler handler) -> std::expected<std::unique_ptr<qor::watch::Notifier>, std::string> {
    auto inner = qor::watch::make_notifier(std::move(handler));
    if (!inner) return std::unexpected(inner.error());
    return std::make_unique<Recording>(std::move(*inner), calls);
  };
}

std::size_t entries(const char* dir) {
  // The iterator holds a descriptor of its own while it runs. Counting `/proc/self/fd` therefore
  // includes it, in the before and after counts alike, and the difference is not affected.
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

// The threads of this process once `expected` is reached or two seconds have passed. A joined
// thread can still be listed for a moment: the join returns as the thread exits, before the
// system has removed it. A thread that was never ended stays, and the count stays too high.
std::size_t settled_threads(std::size_t expected) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::size_t n = entries("/proc/self/task");
  while (n != expected && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    n = entries("/proc/self/task");
  }
  // On a timeout this is the last count seen, so the caller's comparison fails with the real
  // number.
  return n;
}

// The members are destroyed in reverse order: `watch` goes first, while the `events` it emits to
// and the folders under `root` still exist. `root` has to come first because `home` and `agents`
// are built from it.
class WatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log is set up before the start, so that what the watcher writes lands in the test's log
    // file.
    log_home();
    // Just the agents folder is made here; the home is left for the watcher to create.
    fs::create_directories(agents);
    auto started = Watch::start(events.emit(), home, options());
    ASSERT_TRUE(started) << started.error();
    watch = *started;
  }

  // Called from SetUp and not from a constructor, so an override in a derived fixture takes
  // effect.
  virtual Watch::Options options() {
    Watch::Options o;
    o.make_notifier = recording(calls);
    return o;
  }

  void register_paths(const std::vector<fs::path>& paths) {
    std::vector<std::string> texts;
    for (const auto& p : paths) texts.push_back(p.string());
    // A failed ASSERT leaves this helper only; the test that called it is marked as failed but
    // goes on.
    ASSERT_TRUE(watch->register_paths(texts));
  }

  // Makes the folder and the file before the path is registered, so the folder can be watched.
  fs::path agent_file(const std::string& rel) {
    fs::path p = agents / rel;
    fs::create_directories(p.parent_path());
    write_file(p, "a = 1\n");
    return p;
  }

  TempDir root;
  fs::path home = root / "home";
  fs::path agents = root / "agents";
  Events events;
  std::shared_ptr<Calls> calls = std::make_shared<Calls>();
  std::shared_ptr<Watch> watch;
};

TEST_F(WatchTest, ThreeQuickEditsGiveOneEventAfterTheQuietPeriod) {
  auto cfg = agent_file("claude/settings.json");
  register_paths({cfg});
  Clock::time_point last;
  for (int i = 0; i < 3; ++i) {
    // Taken before the write: the watcher may see the write's first signal before it returns.
    last = Clock::now();
    // The edits are 40 ms apart, well inside the quiet period, so each one restarts the wait and
    // the event is timed from the third.
    write_file(cfg, "edit " + std::to_string(i));
    std::this_thread::sleep_for(40ms);
  }
  ASSERT_TRUE(events.wait_for(1));
  auto delay = events.at(0) - last;
  EXPECT_GE(delay, qor::watch::quiet_period);
  EXPECT_LT(delay, qor::watch::quiet_period + 500ms);
  // settled() waits longer than one quiet period, so a second event from the same edits would be
  // counted by now.
  EXPECT_EQ(events.settled(), 1u);
}

TEST_F(WatchTest, EverySaveStyleGivesOneEvent) {
  bool have_sed = fs::exists("/usr/bin/sed") || fs::exists("/bin/sed");
  struct Style {
    const char* name;
    std::function<void(const fs::path&)> save;
  };
  const Style styles[] = {
      {"in place", [](const fs::path& f) { write_file(f, "in place\n"); }},
      {"temporary renamed over",
       [](const fs::path& f) {
         // The temporary name is not registered, so the rename onto the registered name has to
         // bring the signal.
         fs::path tmp = f;
         tmp += ".tmp-4711";
         write_file(tmp, "renamed\n");
         fs::rename(tmp, f);
       }},
      {"backup, then a new file",
       [](const fs::path& f) {
         fs::path backup = f;
         backup += "~";
         fs::rename(f, backup);
         write_file(f, "fresh\n");
         fs::remove(backup);
       }},
      {"removed and created", [](const fs::path& f) {
         fs::remove(f);
         write_file(f, "again\n");
       }},
      {"sed -i", [have_sed](const fs::path& f) {
         if (have_sed) ASSERT_EQ(std::system(("sed -i 's/a/b/' '" + f.string() + "'").c_str()), 0);
         else write_file(f, "b = 1\n");
       }},
  };
  // The two files are reached in different ways: `outside` through a watch on its own folder,
  // `inside` through the recursive watch on the home. Each save style has to give one event either
  // way.
  fs::path outside = agent_file("codex/config.toml");
  fs::path inside = home / "agents/kilo/config.json";
  fs::create_directories(inside.parent_path());
  write_file(inside, "a = 1\n");
  register_paths({outside, inside});

  std::size_t expected = 0;
  for (const auto& file : {outside, inside}) {
    for (const auto& style : styles) {
      // Putting the old content back is an edit too. Its event must be over before the baseline is
      // taken, or it would be counted for the style under test.
      write_file(file, "a = 1\n");
      expected = events.settled();
      style.save(file);
      EXPECT_TRUE(events.wait_for(expected + 1)) << style.name << " " << file;
      EXPECT_EQ(events.settled(), expected + 1) << style.name << " " << file;
    }
  }
}

TEST_F(WatchTest, HomeEntriesSignalWithNothingRegistered) {
  write_file(home / "credentials.json", "{}");
  write_file(home / "logs/.keep", "");
  EXPECT_EQ(events.settled(), 1u);
  struct Case {
    const char* name;
    std::function<void()> act;
    std::size_t events;
  };
  // The cases run in order and build on each other: the read of `recents.json` needs the file
  // written earlier, and the removal of `credentials.json` likewise. A case that makes folders and
  // a file in one go is a single burst and gives 1.
  const Case cases[] = {
      {"credentials written", [&] { write_file(home / "credentials.json", R"({"k":1})"); }, 1},
      {"recents written", [&] { write_file(home / "recents.json", "[]"); }, 1},
      {"setup created", [&] { fs::create_directories(home / "setup"); }, 1},
      {"file deep below setup", [&] {
         fs::create_directories(home / "setup/claude/step");
         write_file(home / "setup/claude/step/state.json", "{}");
       }, 1},
      {"file below setup written", [&] { write_file(home / "setup/claude/step/state.json", "{ }"); }, 1},
      {"credentials removed", [&] { fs::remove(home / "credentials.json"); }, 1},
      {"other home file", [&] { write_file(home / "other.json", "{}"); }, 0},
      {"a name that starts like setup", [&] {
         fs::create_directories(home / "setupx");
         write_file(home / "setupx/a.json", "{}");
       }, 0},
      {"the log", [&] { write_file(home / "logs/desktop.log", "line\n"); }, 0},
      {"recents read", [&] { (void)read_file(home / "recents.json"); }, 0},
      {"credentials of an agent folder", [&] { agent_file("credentials.json"); }, 0},
  };
  for (const auto& c : cases) {
    // A plain count is enough, because the step before ended with settled() and nothing is
    // pending.
    std::size_t before = events.count();
    c.act();
    EXPECT_EQ(events.settled() - before, c.events) << c.name;
  }
}

TEST_F(WatchTest, SetupRemovedAndCreatedAgainKeepsWorking) {
  fs::create_directories(home / "setup/a");
  // The counts are totals since the start. Settling after each step keeps two steps from merging
  // into one event.
  EXPECT_EQ(events.settled(), 1u);
  fs::remove_all(home / "setup");
  EXPECT_EQ(events.settled(), 2u);
  fs::create_directories(home / "setup");
  EXPECT_EQ(events.settled(), 3u);
  write_file(home / "setup/a.json", "{}");
  EXPECT_EQ(events.settled(), 4u);

  // Removed and made again at once, then written deep below after the burst.
  fs::remove_all(home / "setup");
  fs::create_directories(home / "setup/b/c");
  // The removal and the new folders fall into one burst, so the total goes from 4 to 5. The write
  // that follows brings 6 only if the new `b/c` is watched.
  EXPECT_EQ(events.settled(), 5u);
  write_file(home / "setup/b/c/d.json", "{}");
  EXPECT_EQ(events.settled(), 6u);
}

// Polls the log until a watch.root line in `state` for `dir` is there.
bool root_logged(const LogTail& log, const fs::path& dir, const std::string& state) {
  // A thousand tries with 10 ms between them allow at least ten seconds for the line to appear.
  for (int i = 0; i < 1000; ++i) {
    for (const auto& l : log.lines("watch.root"))
      if (l["detail"]["directory"] == dir.string() && l["detail"]["state"] == state) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST_F(WatchTest, WatchedRootsDeletedAndMadeAgainAreWatchedAgain) {
  auto cfg = agent_file("claude/settings.json");
  register_paths({cfg});
  struct Case {
    fs::path root;
    fs::path then_written;
    const char* result_lost;
  };
  // The home goes with everything in it; an agent's folder outside the home likewise.
  const Case cases[] = {{home, home / "credentials.json", "fail"}, {agents / "claude", cfg, "fail"}};
  for (const auto& c : cases) {
    // A new tail for each case, so the first and last lines checked below belong to this root.
    LogTail log;
    fs::remove_all(c.root);
    // The loss has to be noticed before the folder is made again; otherwise the two steps could
    // pass as one and no `lost` line would be certain.
    ASSERT_TRUE(root_logged(log, c.root, "lost")) << c.root;
    fs::create_directories(c.root);
    // The write below counts only once the watch is back, so the test waits for that line first.
    ASSERT_TRUE(root_logged(log, c.root, "back")) << c.root;
    auto lost = log.lines("watch.root");
    EXPECT_EQ(lost.front()["result"], c.result_lost);
    EXPECT_EQ(lost.back()["result"], "ok");
    // Deleting and making the root can send signals of their own, so they are left to settle
    // before the baseline is taken.
    std::size_t before = events.settled();
    write_file(c.then_written, "{}");
    EXPECT_TRUE(events.wait_for(before + 1)) << "an edit after the return is seen: " << c.then_written;
  }
}

TEST_F(WatchTest, ReadingARegisteredFileGivesNone) {
  auto cfg = agent_file("gemini/settings.json");
  register_paths({cfg});
  for (int i = 0; i < 3; ++i) {
    // Reading is reported as an access, which the filter drops, and stat causes no inotify event.
    // If reads counted, a program that rereads its files on an event would set off the next one.
    EXPECT_EQ(read_file(cfg), "a = 1\n");
    struct stat st{};
    ASSERT_EQ(::stat(cfg.c_str(), &st), 0);
  }
  EXPECT_EQ(events.settled(), 0u);
}

TEST_F(WatchTest, TheSameListInAnotherOrderLeavesFoldersUntouched) {
  auto x = agent_file("a/x.json"), z = agent_file("a/z.json"), y = agent_file("b/y.json");
  fs::create_directory_symlink(agents / "a", agents / "a-link");
  register_paths({x, y, z});
  EXPECT_EQ(watch->files(), (std::set<fs::path>{x, y, z}));
  EXPECT_EQ(watch->dirs(), (std::set<fs::path>{agents / "a", agents / "b"}));

  std::size_t mark = calls->size();
  // The list is compared as a set: neither the order nor the repeated `x` makes it a change.
  register_paths({y, z, x, x});
  // Paths through `a-link` are resolved before the comparison, so they are the same files as
  // before.
  register_paths({agents / "a-link/z.json", y, agents / "a-link/x.json"});
  EXPECT_TRUE(calls->since(mark).empty());

  register_paths({x});
  // When the list does change, the old folders are all released before the new ones are watched.
  // That is why `a` is dropped and taken again although it is in both lists.
  EXPECT_EQ(calls->since(mark), (std::vector<std::string>{"unwatch " + (agents / "a").string(),
                                                          "unwatch " + (agents / "b").string(),
                                                          "watch " + (agents / "a").string()}));
  EXPECT_EQ(watch->dirs(), (std::set<fs::path>{agents / "a"}));
  // The folder of `y` is no longer watched, so this write gives nothing.
  write_file(y, "changed");
  EXPECT_EQ(events.settled(), 0u);
  write_file(x, "changed");
  EXPECT_EQ(events.settled(), 1u);
}

TEST_F(WatchTest, RelativeOnlyListClearsTheRegistration) {
  auto cfg = agent_file("qwen/settings.json");
  register_paths({cfg});
  std::size_t mark = calls->size();
  // Relative paths are left out and the call still succeeds, so a list with nothing else in it
  // acts as an empty one and replaces the earlier registration.
  ASSERT_TRUE(watch->register_paths({"qwen/settings.json", "relative"}));
  EXPECT_TRUE(watch->files().empty());
  EXPECT_TRUE(watch->dirs().empty());
  EXPECT_EQ(calls->since(mark), (std::vector<std::string>{"unwatch " + (agents / "qwen").string()}));
  write_file(cfg, "changed");
  EXPECT_EQ(events.settled(), 0u);
}

TEST_F(WatchTest, FolderThroughASymbolicLinkMatchesItsRealLocation) {
  auto real = agent_file("real/settings.json");
  fs::create_directory_symlink(agents / "real", agents / "link");
  register_paths({agents / "link/settings.json"});
  EXPECT_EQ(watch->files(), (std::set<fs::path>{real}));
  EXPECT_EQ(watch->dirs(), (std::set<fs::path>{agents / "real"}));
  write_file(real, "via the real path");
  EXPECT_EQ(events.settled(), 1u);
  // The link leads to the same file in the watched folder, so the change is reported under the
  // real path that was registered.
  write_file(agents / "link/settings.json", "via the link");
  EXPECT_EQ(events.settled(), 2u);
}

TEST_F(WatchTest, MissingFolderIsLoggedOnceAndOnlyHomeSeesItLater) {
  LogTail log;
  // `outside` needs a watch on its own folder, which fails because the folder is missing. `inside`
  // lies under the home and needs none, so just one line is logged.
  fs::path outside = agents / "missing/x.json";
  fs::path inside = home / "missing/y.json";
  register_paths({outside, inside});
  register_paths({inside, outside});  // unchanged list: no retry, no second line

  auto lines = log.lines("watch.register");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["result"], "fail");
  EXPECT_EQ(lines[0]["detail"], (nlohmann::json{{"directory", (agents / "missing").string()},
                                                {"error", "No such file or directory"}}));
  // Both files stay registered, while dirs() holds just the folders that are really watched.
  EXPECT_EQ(watch->files(), (std::set<fs::path>{outside, inside}));
  EXPECT_TRUE(watch->dirs().empty());

  // Making the folder later does not bring its watch back, so this gives no event. The file under
  // the home is seen through the recursive watch.
  agent_file("missing/x.json");
  EXPECT_EQ(events.settled(), 0u);
  fs::create_directories(inside.parent_path());
  write_file(inside, "{}");
  EXPECT_EQ(events.settled(), 1u);
}

TEST_F(WatchTest, FileInsideHomeAddsNoFolderWatch) {
  fs::path cfg = home / "agents/opencode/config.json";
  fs::create_directories(cfg.parent_path());
  write_file(cfg, "{}");
  // The mark comes after the start, so the home's own watch is not in the compared part.
  std::size_t mark = calls->size();
  register_paths({cfg});
  EXPECT_TRUE(calls->since(mark).empty());
  EXPECT_TRUE(watch->dirs().empty());
  write_file(cfg, R"({"x":1})");
  EXPECT_EQ(events.settled(), 1u);
}

TEST_F(WatchTest, ConcurrentRegistrationsLeaveAConsistentState) {
  std::vector<fs::path> lists[] = {{agent_file("a/1.json")}, {agent_file("b/2.json"), agent_file("c/3.json")}, {}};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // The offset by `t` makes the threads register different lists at the same moment. The third
      // list is empty, so clearing is part of the mix.
      for (int i = 0; i < 40; ++i) register_paths(lists[(t + i) % 3]);
    });
  for (auto& th : threads) th.join();
  auto files = watch->files();
  // Which list came last is left to chance, so the folders are checked against the files that
  // ended up registered.
  EXPECT_EQ(watch->dirs(), qor::watch::parents(files));
  // Every folder the backend still watches is one of dirs: nothing leaked or lost.
  std::set<fs::path> watched;
  // Replays the calls to find what is still watched. Asking for the slash in `watch /` skips the
  // home's `watch recursive /...`, and cutting 6 or 8 characters leaves the bare path.
  for (const auto& c : calls->since(0)) {
    if (c.rfind("watch /", 0) == 0) watched.insert(c.substr(6));
    if (c.rfind("unwatch /", 0) == 0) watched.erase(c.substr(8));
  }
  EXPECT_EQ(watched, watch->dirs());
}

TEST_F(WatchTest, DestroyedDuringABurstSendsItOnce) {
  write_file(home / "recents.json", "[]");
  std::this_thread::sleep_for(100ms);  // the signal is in; its quiet period is not over
  watch.reset();
  // Counted without any waiting: the pending event must have been sent by the time the watcher is
  // gone.
  EXPECT_EQ(events.count(), 1u);
}

class FocusTest : public WatchTest {
 protected:
  Watch::Options options() override {
    Watch::Options o;
    // Short enough that the 200 ms pause after each step would show an unwanted event.
    o.quiet = 20ms;
    o.clock = [this] { return Clock::time_point(now.load()); };
    return o;
  }
  std::atomic<Clock::duration> now{Clock::duration(1h)};
};

TEST_F(FocusTest, FocusSignalsAtMostOnceInThreeSeconds) {
  // The three seconds run from the last focus that signalled, not from the last call. At 3000 ms
  // the previous call is 1 ms old but the last signal 3000 ms, so it signals; 5999 is 2999 ms
  // after that one and does not.
  struct Step {
    Clock::duration at;
    bool signals;
  } const steps[] = {
      {0ms, true}, {1000ms, false}, {2999ms, false}, {3000ms, true}, {5999ms, false}, {6000ms, true}, {60s, true},
  };
  std::size_t expected = 0;
  for (const auto& s : steps) {
    now = Clock::duration(1h) + s.at;
    watch->focused();
    expected += s.signals ? 1 : 0;
    if (s.signals) {
      EXPECT_TRUE(events.wait_for(expected));
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(events.count(), expected) << std::chrono::duration_cast<std::chrono::milliseconds>(s.at).count();
  }
}

TEST(WatchStart, StartsPrivateHomeAndLogsTheCanonicalPath) {
  log_home();
  TempDir root;
  fs::create_directories(root / "real");
  fs::create_directory_symlink(root / "real", root / "link");
  Events events;
  LogTail log;
  auto w = Watch::start(events.emit(), root / "link/qor-home");
  ASSERT_TRUE(w) << w.error();
  // The home did not exist before, and its path went through the link; the watcher reports the
  // resolved location.
  EXPECT_EQ((*w)->home(), root / "real/qor-home");
  struct stat st{};
  ASSERT_EQ(::stat((root / "real/qor-home").c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: full access for the owner, none
  // for others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  auto lines = log.lines("watch.start");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["result"], "ok");
  EXPECT_EQ(lines[0]["detail"], (nlohmann::json{{"home", (root / "real/qor-home").string()}}));
  write_file(root / "link/qor-home/credentials.json", "{}");
  EXPECT_EQ(events.settled(), 1u);
}

TEST(WatchStart, FailuresReleaseEverything) {
  log_home();
  TempDir root;
  write_file(root / "file", "");
  fs::create_directories(root / "home");
  auto failing_factory = [](qor::watch::Handler) -> std::expected<std::unique_ptr<qor::watch::Notifier>, std::string> {
    return std::unexpected(std::string("Too many open files"));
  };
  class Refusing final : public qor::watch::Notifier {
   public:
    std::expected<void, std::string> watch(const fs::path&, Mode) override {
      return std::unexpected(std::string("No space left on device"));
    }
    std::expected<void, std::string> unwatch(const fs::path&) override { return {}; }
  };
  auto refusing_factory = [](qor::watch::Handler) -> std::expected<std::unique_ptr<qor::watch::Notifier>, std::string> {
    return std::make_unique<Refusing>();
  };

  // The cases fail one stage later each time: making the home below a plain file, creating the
  // notifier, and placing the first watch. The error text names the stage that failed.
  struct Case {
    fs::path home;
    qor::watch::NotifierFactory factory;
    std::string error;
  } const cases[] = {
      {root / "file/home", {}, "create " + (root / "file/home").string() + ": Not a directory"},
      {root / "home", failing_factory, "create watcher: Too many open files"},
      {root / "home", refusing_factory, "watch " + (root / "home").string() + ": No space left on device"},
  };
  // Taken before the first start, so a thread left behind by any of the failed starts shows up as
  // a surplus.
  std::size_t threads = entries("/proc/self/task");
  LogTail log;
  for (const auto& c : cases) {
    Events events;
    Watch::Options o;
    o.make_notifier = c.factory;
    auto w = Watch::start(events.emit(), c.home, o);
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error(), c.error);
    EXPECT_EQ(settled_threads(threads), threads) << c.error;
    EXPECT_EQ(events.count(), 0u);
  }
  EXPECT_TRUE(log.lines("watch.start").empty());  // the caller logs the failure
}

TEST(WatchStart, ManyWatchersStopTheirThreadsAndFiles) {
  log_home();
  TempDir root;
  fs::create_directories(root / "agents/a");
  // Both counts come after the log is set up, so whatever it opens is not taken for a leftover of
  // the watchers.
  std::size_t threads = entries("/proc/self/task");
  std::size_t files = entries("/proc/self/fd");
  for (int i = 0; i < 150; ++i) {
    Events events;
    // `w` is declared after `events` and so is destroyed first in each round, while its emitter's
    // target still exists.
    auto w = Watch::start(events.emit(), root / "home");
    ASSERT_TRUE(w) << w.error();
    ASSERT_TRUE((*w)->register_paths({(root / "agents/a/x.json").string()}));
    (*w)->focused();
  }
  EXPECT_EQ(settled_threads(threads), threads);
  // Compared once the thread count has settled, so descriptors are counted with the watchers'
  // threads already gone.
  EXPECT_EQ(entries("/proc/self/fd"), files);
}

}  // namespace
