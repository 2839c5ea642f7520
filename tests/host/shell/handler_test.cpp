/*
 * Tests how commands from the page are checked, permitted and carried out. The first two tests
 * call the argument and facility rules directly, as tables. The others build a Fixture, send a
 * command through dispatch and look at the Answer that the reply filled in. Some commands answer
 * before dispatch returns; others post their answer to the Loop, and the test must call run_one
 * before it looks.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>

#include "fake_host.hpp"
#include "shell/handler.hpp"

using nlohmann::json;
namespace fs = std::filesystem;

TEST(Handler, ArgumentChecks) {
  struct Case {
    const char* command;
    json args;
    bool ok;
    // Read only when a call is refused. An empty text is found in every string, so a row that is
    // accepted can leave it blank.
    const char* mentions;  // part of the refusal text
  } cases[] = {
      {"size_popover", {{"height", 300}}, true, ""},
      {"size_popover", {{"height", 120.5}}, true, ""},
      {"size_popover", {{"height", "300"}}, false, "height"},
      {"size_popover", json::object(), false, "height"},
      {"size_popover", {{"height", nullptr}}, false, "height"},
      {"qor", {{"args", {"route", "--json"}}}, true, ""},
      {"qor", {{"args", {"route", 3}}}, false, "args"},
      {"qor", {{"args", "route"}}, false, "args"},
      {"qor", json::object(), false, "args"},
      {"qor", {{"args", json::array()}, {"timeoutMs", -1}}, false, "timeoutMs"},
      {"qor", {{"args", json::array()}, {"timeoutMs", 1.5}}, false, "timeoutMs"},
      {"qor", {{"args", json::array()}, {"timeoutMs", 5000}, {"stdin", nullptr}, {"lang", "zh"}}, true, ""},
      {"qor_stream", {{"args", json::array()}}, false, "id"},
      {"qor_stream", {{"args", json::array()}, {"id", 7}}, false, "id"},
      {"watch_paths", {{"paths", {"/a", "b"}}}, true, ""},
      {"watch_paths", {{"paths", {"/a", nullptr}}}, false, "paths"},
      {"log_event", {{"what", "x"}, {"detail", nullptr}}, true, ""},
      {"log_event", {{"what", "x"}}, false, "detail"},
      {"log_event", {{"what", 1}, {"detail", 1}}, false, "what"},
      {"show_main", json::object(), true, ""},
      {"show_main", {{"navigation", {{"view", "settings"}}}}, true, ""},
      {"quit", json::object(), true, ""},
      {"nope", json::object(), false, "not found"},
  };
  for (const auto& c : cases) {
    auto r = qor::handler::check_args(c.command, c.args);
    EXPECT_EQ(r.has_value(), c.ok) << c.command << " " << c.args.dump();
    if (!r) {
      EXPECT_NE(r.error().find(c.mentions), std::string::npos) << r.error();
    }
  }
}

// Rows come in pairs to show that a grant belongs to a window: both windows may open a URL or
// write the clipboard, the rest of the granted ones are for main alone. A window called other gets
// nothing here, and neither does a facility such as fx:shell.execute, even from main.
TEST(Handler, FacilityGrants) {
  struct Case {
    const char* window;
    const char* facility;
    bool allowed;
  } cases[] = {
      {"main", "fx:opener.open_url", true},       {"popover", "fx:opener.open_url", true},
      {"main", "fx:clipboard.write_text", true},  {"popover", "fx:clipboard.write_text", true},
      {"main", "fx:clipboard.read_text", false},  {"other", "fx:clipboard.write_text", false},
      {"main", "fx:dialog.pick_folder", true},    {"popover", "fx:dialog.pick_folder", false},
      {"main", "fx:opener.reveal", true},         {"popover", "fx:opener.reveal", false},
      {"main", "fx:path.home", true},             {"popover", "fx:path.home", false},
      {"main", "fx:window.start_drag", true},     {"popover", "fx:window.start_drag", false},
      {"main", "fx:window.toggle_maximize", true}, {"popover", "fx:window.toggle_maximize", false},
      {"main", "fx:process.relaunch", true},      {"popover", "fx:process.relaunch", false},
      {"main", "fx:updater.check", true},         {"popover", "fx:updater.check", false},
      {"main", "fx:updater.install", true},       {"popover", "fx:updater.install", false},
      {"main", "fx:updater.endpoint", true},      {"popover", "fx:updater.endpoint", false},
      {"main", "fx:path.qor_home", true},         {"popover", "fx:path.qor_home", false},
      {"main", "fx:shell.execute", false},        {"other", "fx:opener.open_url", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qor::handler::facility_allowed(c.window, c.facility), c.allowed) << c.window << " " << c.facility;
}

namespace {

// The event loop of these tests: posted functions run when the test drains them.
struct Loop {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  // May be called from any thread; the lock guards the queue, and the notify wakes a run_one that
  // is already waiting.
  void post(std::function<void()> f) {
    std::lock_guard g(lock);
    queue.push_back(std::move(f));
    wake.notify_all();
  }
  void run_one() {
    std::unique_lock g(lock);
    // Gives work on another thread ten seconds to post. A failed ASSERT leaves only run_one, not
    // the test that called it, so callers still check Answer.called afterwards.
    ASSERT_TRUE(wake.wait_for(g, std::chrono::seconds(10), [&] { return !queue.empty(); }));
    auto f = std::move(queue.front());
    queue.pop_front();
    // The lock is released before f runs, since f may post again and the mutex cannot be locked
    // twice by one thread.
    g.unlock();
    f();
  }
};

// Keeps the list of the latest registration for the test to read; the other overrides do nothing
// or return empty values.
class RecordingWatch : public qor::Watch {
 public:
  std::vector<std::string> registered;
  std::expected<void, std::string> register_paths(const std::vector<std::string>& paths) override {
    registered = paths;
    return {};
  }
  void focused() override {}
  fs::path home() const override { return {}; }
  std::set<fs::path> files() const override { return {}; }
  std::set<fs::path> dirs() const override { return {}; }
};

// Members are built in the order they stand, and ctx is made from the ones above it, so it has to
// come last. Its post function captures this, so a Fixture must stay where it was created. The
// process id in home keeps tests that run side by side in separate folders.
struct Fixture {
  FakeHost host;
  qor::Popover popover;
  fs::path home = fs::temp_directory_path() / ("qor-handler-" + std::to_string(::getpid()));
  qor::Core core{home, std::nullopt};
  Loop loop;
  std::shared_ptr<RecordingWatch> watch = std::make_shared<RecordingWatch>();
  qor::handler::Context ctx{host, popover, core, watch, [this](std::function<void()> f) { loop.post(std::move(f)); }};
  ~Fixture() { fs::remove_all(home); }
};

// Separate flags for called and ok let a test tell a refusal from an answer that has not come yet.
struct Answer {
  bool called = false;
  bool ok = false;
  nlohmann::ordered_json value;
};

// The reply holds a reference, so the Answer must live until the reply has run, including one that
// is still queued on the loop.
qor::handler::Reply into(Answer& a) {
  return [&a](bool ok, nlohmann::ordered_json v) {
    a.called = true;
    a.ok = ok;
    a.value = std::move(v);
  };
}

}  // namespace

TEST(Handler, BadArgumentsDoNoWork) {
  Fixture f;
  // Drops anything recorded while the fixture was set up, so the empty list below speaks for this
  // dispatch alone.
  f.host.calls.clear();
  Answer a;
  qor::handler::dispatch(f.ctx, "popover", "size_popover", {{"height", "300"}}, into(a));
  ASSERT_TRUE(a.called);
  EXPECT_FALSE(a.ok);
  EXPECT_TRUE(f.host.calls.empty());
}

TEST(Handler, SynchronousCommandsAnswerNull) {
  Fixture f;
  for (auto [cmd, args] : std::vector<std::pair<const char*, json>>{
           {"show_main", json::object()}, {"hide_popover", json::object()}, {"size_popover", {{"height", 250}}},
           {"log_event", {{"what", "ui.failed"}, {"detail", {"x"}}}}}) {
    Answer a;
    qor::handler::dispatch(f.ctx, "main", cmd, args, into(a));
    // The loop is not run here, so the answer must have come before dispatch returned.
    EXPECT_TRUE(a.called && a.ok) << cmd;
    EXPECT_TRUE(a.value.is_null()) << cmd;
  }
  // The popover starts 420 high, and only a resize changes that in FakeHost, so 250 shows that the
  // command reached the host.
  EXPECT_EQ(f.host.windows["popover"].geometry.h, 250);
}

TEST(Handler, QuitFromEitherWindowExitsWithZero) {
  for (const char* window : {"main", "popover"}) {
    // A new fixture for each window starts again at exit code -1, so the second round cannot pass
    // on the first one's 0.
    Fixture f;
    Answer a;
    qor::handler::dispatch(f.ctx, window, "quit", json::object(), into(a));
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(f.host.exit_code, 0) << window;
  }
}

TEST(Handler, WatchPathsKeepsOnlyAbsolutePaths) {
  Fixture f;
  Answer a;
  qor::handler::dispatch(f.ctx, "main", "watch_paths", {{"paths", {"relative/x.json", "/etc/agent.json"}}}, into(a));
  EXPECT_FALSE(a.called);  // answered later, on the loop
  f.loop.run_one();
  ASSERT_TRUE(a.called);
  EXPECT_TRUE(a.ok);
  EXPECT_TRUE(a.value.is_null());
  // The relative path is dropped without failing the command, which still answers ok with null.
  EXPECT_EQ(f.watch->registered, std::vector<std::string>{"/etc/agent.json"});
}

TEST(Handler, WatchPathsWithoutWatcher) {
  Fixture f;
  // Clears the context's pointer only; the fixture keeps its own, so the object itself lives on.
  f.ctx.watch.reset();
  Answer a;
  qor::handler::dispatch(f.ctx, "main", "watch_paths", {{"paths", {"/a"}}}, into(a));
  // With no watcher the refusal comes straight from dispatch, without a turn of the loop.
  ASSERT_TRUE(a.called);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, "file watching is not running");
}

TEST(Handler, RememberedOverviewWithoutFileIsNull) {
  Fixture f;
  Answer a;
  qor::handler::dispatch(f.ctx, "main", "remembered_overview", json::object(), into(a));
  // The file lookup answers through the loop, even when there is nothing to read.
  f.loop.run_one();
  ASSERT_TRUE(a.called);
  EXPECT_TRUE(a.ok);
  EXPECT_TRUE(a.value.is_null());
}
