/*
 * Tests the filter that turns notifications into channel signals, along with the path helpers,
 * without starting a watcher. Handmade notifications go into handle_event, and the signals that
 * come out are counted on the receiving end of the channel. The helper tests compare results with
 * fixed paths; the one for canonical needs real folders and links on disk.
 */
#include <gtest/gtest.h>

#include "support.hpp"
#include "watch/watch.hpp"

namespace {

using namespace watch_test;
using qor::watch::Change;
using qor::watch::Kind;
using qor::watch::Notification;

// Drains the channel without waiting: how many signals did the handler send?
int signals(qor::watch::Receiver& rx) {
  // Counting empties the channel, so one case's signals do not carry over into the next.
  int n = 0;
  while (rx.recv_for(0ms) == qor::watch::Received::message) ++n;
  return n;
}

TEST(HandleEvent, MatchesHomeEntriesAndRegisteredFiles) {
  auto channel = qor::watch::Channel::open();
  auto registered = std::make_shared<qor::watch::Registered>();
  registered->files = {"/agents/claude/settings.json"};
  // The test creates none of these paths: matching has to work on the names in the notification,
  // as it must for a file that was just removed.
  auto relevant = qor::watch::relevant("/h/.qor", registered, channel.sender);

  struct Case {
    const char* name;
    Kind kind;
    std::vector<fs::path> paths;
    // Signals for the whole notification, not for each path: two matching paths in one Change
    // still give 1.
    int expected;
  };
  // The two JSON files in the home and the registered file match by their exact path, while
  // `setup` matches with everything below it. An access gives 0 even on a path that would
  // otherwise match.
  const Case cases[] = {
      {"credentials", Kind::modify, {"/h/.qor/credentials.json"}, 1},
      {"recents", Kind::create, {"/h/.qor/recents.json"}, 1},
      {"setup itself", Kind::remove, {"/h/.qor/setup"}, 1},
      {"deep below setup", Kind::create, {"/h/.qor/setup/a/b/c.json"}, 1},
      {"registered file", Kind::modify, {"/agents/claude/settings.json"}, 1},
      {"any kind counts", Kind::any, {"/h/.qor/credentials.json"}, 1},
      {"other kind counts", Kind::other, {"/h/.qor/credentials.json"}, 1},
      {"first match only", Kind::modify, {"/h/.qor/recents.json", "/h/.qor/credentials.json"}, 1},
      {"later path matches", Kind::modify, {"/tmp/x", "/h/.qor/setup/y"}, 1},
      {"access is ignored", Kind::access, {"/h/.qor/credentials.json"}, 0},
      {"access to a registered file", Kind::access, {"/agents/claude/settings.json"}, 0},
      {"name that starts like setup", Kind::create, {"/h/.qor/setupx/a.json"}, 0},
      {"other home file", Kind::modify, {"/h/.qor/logs/desktop.log"}, 0},
      {"credentials elsewhere", Kind::modify, {"/h/credentials.json"}, 0},
      {"sibling of a registered file", Kind::modify, {"/agents/claude/other.json"}, 0},
      {"folder of a registered file", Kind::modify, {"/agents/claude"}, 0},
      {"no paths", Kind::modify, {}, 0},
  };
  for (const auto& c : cases) {
    relevant.handle_event(Notification(Change{c.kind, c.paths}));
    EXPECT_EQ(signals(channel.receiver), c.expected) << c.name;
  }
}

TEST(HandleEvent, ErrorIsLoggedAndSendsNothing) {
  auto channel = qor::watch::Channel::open();
  auto relevant = qor::watch::relevant("/h", std::make_shared<qor::watch::Registered>(), channel.sender);
  // Made before the event, because it returns just the lines written after this point.
  LogTail log;
  relevant.handle_event(Notification(std::unexpected(std::string("event queue overflow"))));
  EXPECT_EQ(signals(channel.receiver), 0);
  auto lines = log.lines("watch.event");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["result"], "fail");
  EXPECT_EQ(lines[0]["detail"], (nlohmann::json{{"error", "event queue overflow"}}));
}

TEST(Canonical, ResolvesTheFolderNotTheFile) {
  // TempDir resolves its own path, so a difference in the results can come only from the links
  // made here.
  TempDir dir;
  fs::create_directories(dir / "real/sub");
  fs::create_directory_symlink(dir / "real", dir / "link");
  write_file(dir / "real/target.json", "{}");
  fs::create_symlink(dir / "real/target.json", dir / "real/file-link.json");

  // Only the folder part is resolved: for `link/sub/../config.json` the folder `link/sub/..` leads
  // to `real`, and `config.json` is put back behind it.
  struct Case {
    fs::path in;
    fs::path out;
  } const cases[] = {
      {dir / "link/config.json", dir / "real/config.json"},  // file need not exist
      {dir / "link/sub/../config.json", dir / "real/config.json"},
      {dir / "real/file-link.json", dir / "real/file-link.json"},  // the file's own link is kept
      {dir / "missing/config.json", dir / "missing/config.json"},  // folder missing: unchanged
      {dir / "link/", dir / "link/"},                              // no final name
      {dir / "link/..", dir / "link/.."},
      {"/", "/"},
  };
  // Path equality goes element by element and a trailing slash adds an empty last element, so
  // `link/` would not equal `link`.
  for (const auto& c : cases) EXPECT_EQ(qor::watch::canonical(c.in), c.out) << c.in;
}

TEST(Parents, CollapseAndSkipRoot) {
  std::set<fs::path> in{"/a/b/one.json", "/a/b/two.json", "/c/three.json", "/top.json", "/"};
  // Five paths give three folders: `one.json` and `two.json` share `/a/b`, and `/` is there as the
  // folder of `/top.json`.
  EXPECT_EQ(qor::watch::parents(in), (std::set<fs::path>{"/", "/a/b", "/c"}));
  EXPECT_TRUE(qor::watch::parents({}).empty());
}

TEST(AtOrBelow, ComparesWholeNames) {
  // `/h/setupx` begins with the same characters as `/h/setup` but differs in its second name, so
  // it is not below it. The doubled slash in `/h//setup/a` adds no name and still matches.
  struct Case {
    fs::path path, base;
    bool expected;
  } const cases[] = {
      {"/h/setup", "/h/setup", true},     {"/h/setup/a/b", "/h/setup", true}, {"/h/setupx", "/h/setup", false},
      {"/h", "/h/setup", false},          {"/other/setup", "/h/setup", false}, {"/h//setup/a", "/h/setup", true},
  };
  for (const auto& c : cases) EXPECT_EQ(qor::watch::at_or_below(c.path, c.base), c.expected) << c.path;
}

}  // namespace
