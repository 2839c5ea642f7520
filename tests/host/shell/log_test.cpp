/*
 * Tests the desktop log from the text of one line up to the files on disk. Most tests empty the
 * log folder with clear_log, write through the logger's own calls, then read the files back and
 * parse them. They cover file modes, rotation into numbered generations, the bound on a line's
 * length, recovery from torn or unwritable files, writers on several threads, and the rate limit
 * and cuts for events from the page. The log path and the rate window are process-wide state,
 * which is why tests reset them first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "shell/log.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The log file is process-wide and fixed once, so every test in this binary shares one home.
fs::path home() {
  // The folder is wiped once, on the first call; later calls only return the path, so files
  // written during a test survive.
  static fs::path h = [] {
    auto p = fs::temp_directory_path() / ("qor-log-test-" + std::to_string(getpid()));
    fs::remove_all(p);
    return p;
  }();
  return h;
}

// A missing file gives an empty list, and a last line without a newline is still returned.
std::vector<std::string> file_lines(const fs::path& f) {
  std::ifstream in(f);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// ctest runs every test in its own process, so each fixes the log file itself.
void clear_log() {
  // Only the first init in a process fixes the path, so repeating it here changes nothing.
  qor::log::init(home());
  fs::remove(home() / "logs" / "desktop.log");
  for (int n = 1; n <= qor::log::generations; ++n) fs::remove(qor::log::generation(n));
}

}  // namespace

TEST(Log, LineIsCompactInMemberOrder) {
  ordered_json detail;
  detail["from"] = "interface";
  EXPECT_EQ(qor::log::line("shell", "app.quit", 42, "ok", detail),
            R"({"detail":{"from":"interface"},"result":"ok","what":"app.quit","when":42,"who":"shell"})");
  EXPECT_EQ(qor::log::line("ui", "x", 0, "fail", nullptr),
            R"({"detail":null,"result":"fail","what":"x","when":0,"who":"ui"})");
}

// Needs a process in which init has not run yet, so it must not call clear_log.
TEST(Log, BeforeInitNothingReachesTheFile) {
  qor::log::event("before.init", "ok", nullptr);
  EXPECT_FALSE(fs::exists(home() / "logs" / "desktop.log"));
  qor::log::init(home());
  qor::log::init(home() / "other");  // only the first call counts
  EXPECT_EQ(qor::log::file(), home() / "logs" / "desktop.log");
}

TEST(Log, FileAndFolderArePrivate) {
  clear_log();
  qor::log::failed("window.main.show", "main window is gone");
  struct stat st{};
  ASSERT_EQ(stat((home() / "logs").c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((home() / "logs" / "desktop.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto lines = file_lines(home() / "logs" / "desktop.log");
  ASSERT_EQ(lines.size(), 1u);
  auto j = json::parse(lines[0]);
  EXPECT_EQ(j["detail"]["error"], "main window is gone");
  EXPECT_EQ(j["result"], "fail");
  EXPECT_EQ(j["who"], "shell");
}

TEST(Log, PassingSkipsTheFile) {
  clear_log();
  qor::log::passing("qor.call", "ok", nullptr);
  EXPECT_FALSE(fs::exists(home() / "logs" / "desktop.log"));
}

TEST(Log, RotatesAtThreshold) {
  clear_log();
  fs::create_directories(home() / "logs");
  {
    std::ofstream out(home() / "logs" / "desktop.log", std::ios::binary);
    // The file is exactly at the threshold, so a line of any length would take it over. The old
    // file has to move to .1 whole, which the size check confirms.
    out << std::string(qor::log::rotate_at, 'x');
  }
  qor::log::event("after.rotate", "ok", nullptr);
  EXPECT_EQ(fs::file_size(home() / "logs" / "desktop.log.1"), qor::log::rotate_at);
  auto lines = file_lines(home() / "logs" / "desktop.log");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("after.rotate"), std::string::npos);
}

TEST(Log, RotationCountsTheLineAboutToBeWritten) {
  // Measures the line the logger will write, newline included. The first case leaves room for it
  // and 8 bytes more, so the file stays; the second leaves 4 bytes, too few for the line, so the
  // file is rotated first.
  const std::string probe = qor::log::line("shell", "size.probe", qor::log::now_ms(), "ok", nullptr) + "\n";
  struct Case {
    std::uint64_t size;
    bool rotates;
  };
  // The line's own length decides: a file never grows past the threshold.
  const Case cases[] = {
      {qor::log::rotate_at - probe.size() - 8, false},
      {qor::log::rotate_at - 4, true},
      {qor::log::rotate_at, true},
  };
  for (const auto& c : cases) {
    clear_log();
    fs::create_directories(home() / "logs");
    {
      std::ofstream out(home() / "logs" / "desktop.log", std::ios::binary);
      // Ending on a newline matters: after a stray byte the logger would start a fresh line, and
      // that extra byte would blur the sum.
      out << std::string(c.size - 1, 'x') << '\n';
    }
    qor::log::event("size.probe", "ok", nullptr);
    EXPECT_EQ(fs::exists(home() / "logs" / "desktop.log.1"), c.rotates) << c.size;
    EXPECT_LE(fs::file_size(home() / "logs" / "desktop.log"), qor::log::rotate_at) << c.size;
  }
}

TEST(Log, KeepsSeveralGenerations) {
  clear_log();
  // Goes one number beyond what clear_log removes, so a leftover file cannot upset the last check.
  for (int n = 1; n <= qor::log::generations + 1; ++n) fs::remove(qor::log::generation(n));
  fs::create_directories(home() / "logs");
  for (int round = 1; round <= qor::log::generations + 1; ++round) {
    {
      std::ofstream out(home() / "logs" / "desktop.log", std::ios::binary);
      // Each round overwrites the log with a full file of its own letter, b for round 1, c for
      // round 2. The event that follows then pushes that file to .1 and the older ones up by one.
      out << std::string(qor::log::rotate_at - 1, static_cast<char>('a' + round)) << '\n';
    }
    qor::log::event("round", "ok", round);
  }
  // Newest first: the last full file is .1; the oldest beyond the kept ones is gone.
  for (int n = 1; n <= qor::log::generations; ++n) {
    ASSERT_TRUE(fs::exists(qor::log::generation(n))) << n;
    std::ifstream in(qor::log::generation(n));
    std::string first;
    std::getline(in, first);
    // With G generations the last round is G + 1, so .1 holds letter a + G + 1 and .n holds a + G
    // + 2 - n. The oldest kept file, .G, therefore has c, and the b of round 1 is gone.
    EXPECT_EQ(first.back(), static_cast<char>('a' + qor::log::generations + 2 - n)) << n;
  }
  EXPECT_FALSE(fs::exists(qor::log::generation(qor::log::generations + 1)));
}

TEST(Log, OneEventIsCutToABoundedLineThatSaysSo) {
  clear_log();
  ordered_json big;
  big["operation"] = {"desktop", "set", std::string(10'000'000, 'y')};
  big["code"] = 0;
  ordered_json wide = ordered_json::object();
  for (int i = 0; i < 20'000; ++i) wide["k" + std::to_string(i)] = i;
  struct Case {
    const char* name;
    ordered_json detail;
  };
  // The size sits in a different place each time: in one string deep inside, in the number of
  // members, and in a detail that is itself a string.
  const Case cases[] = {{"one huge text", big}, {"a huge shape", wide}, {"a huge name", ordered_json(std::string(5'000'000, 'z'))}};
  for (const auto& c : cases) {
    std::string text = qor::log::line("shell", "qor.call", 1, "ok", c.detail);
    EXPECT_LE(text.size(), qor::log::longest_line) << c.name;
    EXPECT_NE(text.find("\xE2\x80\xA6[cut]"), std::string::npos) << c.name;
    // The cut has to leave well-formed JSON; chopping the finished text at the limit would make
    // this parse throw.
    auto j = ordered_json::parse(text);
    EXPECT_EQ(j["what"], "qor.call") << c.name;
    EXPECT_EQ(j["result"], "ok") << c.name;
  }
  auto kept = ordered_json::parse(qor::log::line("shell", "qor.call", 1, "ok", big));
  EXPECT_EQ(kept["detail"]["code"], 0) << "what is small stays as it was";
  EXPECT_EQ(kept["detail"]["operation"][1], "set");
  // Two such events leave earlier history in place.
  qor::log::event("history", "ok", nullptr);
  // Both events carry the ten-million-character text, yet after the cut they fit behind the
  // history line without a rotation.
  qor::log::event("qor.call", "ok", big);
  qor::log::event("qor.call", "ok", big);
  EXPECT_FALSE(fs::exists(home() / "logs" / "desktop.log.1"));
  EXPECT_NE(file_lines(home() / "logs" / "desktop.log")[0].find("history"), std::string::npos);
}

TEST(Log, StartsOnAFreshLineAfterStrayBytes) {
  clear_log();
  fs::create_directories(home() / "logs");
  {
    std::ofstream out(home() / "logs" / "desktop.log", std::ios::binary);
    // A half-written line with no newline at its end. The next event must first end it, or the two
    // would run together and neither could be parsed.
    out << "{\"torn\":";
  }
  qor::log::event("after.garbage", "ok", nullptr);
  auto lines = file_lines(home() / "logs" / "desktop.log");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "{\"torn\":");
  EXPECT_EQ(ordered_json::parse(lines[1])["what"], "after.garbage");
}

TEST(Log, KeepsWritingAfterAFailedWriteAndSaysSoOnce) {
  clear_log();
  const fs::path file = home() / "logs" / "desktop.log";
  fs::create_directories(file);  // a folder where the file should be: every open fails
  char pattern[] = "/tmp/qor-log-stderr-XXXXXX";
  int capture = ::mkstemp(pattern);
  ASSERT_GE(capture, 0);
  // Keeps the real stderr so it can be put back; until then whatever the logger prints there goes
  // into the temporary file.
  int saved = ::dup(STDERR_FILENO);
  ::dup2(capture, STDERR_FILENO);
  for (int i = 0; i < 3; ++i) qor::log::event("lost.line", "ok", i);
  // Works because the folder is empty. From here on the path is free and the next open can create
  // the file.
  fs::remove(file);
  qor::log::event("back.again", "ok", nullptr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(capture);
  auto said = file_lines(pattern);
  fs::remove(pattern);
  std::size_t complaints = 0;
  // A comparison adds 1 or 0. Every captured line must be JSON, since parse throws on anything
  // else and that fails the test.
  for (const auto& l : said) complaints += ordered_json::parse(l)["what"] == "log.write";
  EXPECT_EQ(complaints, 1u);
  auto lines = file_lines(file);
  ASSERT_EQ(lines.size(), 1u);
  // The three events that failed are not written later; the file starts with the first one after
  // the path was free.
  EXPECT_EQ(ordered_json::parse(lines[0])["what"], "back.again");
}

TEST(Log, ConcurrentLinesNeverInterleave) {
  clear_log();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        ordered_json d;
        d["thread"] = t;
        // A different letter per thread and a long pad make a mixed-up line easy to spot in the
        // failure text.
        d["pad"] = std::string(300, 'a' + t);
        qor::log::event("many.threads", "ok", d);
      }
    });
  for (auto& th : threads) th.join();
  std::size_t parsed = 0;
  // The log may rotate while the threads write, so .1 is read too. The total of 8 × 200 = 1600
  // holds only while the lines fit in these two files; a second rotation would move some to .2.
  for (const auto& f : {home() / "logs" / "desktop.log.1", home() / "logs" / "desktop.log"})
    for (const auto& l : file_lines(f)) {
      // Passing false makes a bad line come back as discarded instead of throwing, so the failure
      // can show its text.
      auto j = json::parse(l, nullptr, false);
      ASSERT_FALSE(j.is_discarded()) << l.substr(0, 80);
      ++parsed;
    }
  EXPECT_EQ(parsed, 1600u);
}

TEST(Log, UiLinesAreRateLimitedPerWindow) {
  clear_log();
  // The count of page events is kept for the whole process, so it starts from zero here.
  qor::log::reset_window_for_tests();
  const std::uint64_t t0 = 1'000'000;
  for (int i = 0; i < 31; ++i) qor::log::log_event_at(t0 + i, "ui.fail", nullptr);
  EXPECT_EQ(file_lines(home() / "logs" / "desktop.log").size(), 30u);
  // The window began at t0 and lasts 60,000 ms. One millisecond short of that the event is still
  // dropped; at 60,000 a new window opens and takes it as its first.
  qor::log::log_event_at(t0 + 59'999, "ui.fail", nullptr);
  EXPECT_EQ(file_lines(home() / "logs" / "desktop.log").size(), 30u);
  qor::log::log_event_at(t0 + 60'000, "ui.fail", nullptr);
  EXPECT_EQ(file_lines(home() / "logs" / "desktop.log").size(), 31u);
  // A clock that went backwards counts as no time passed.
  for (int i = 0; i < 40; ++i) qor::log::log_event_at(t0, "ui.back", nullptr);
  // The new window already holds the event from t0 + 60,000, so 29 of these 40 still fit: 31 + 29
  // = 60.
  EXPECT_EQ(file_lines(home() / "logs" / "desktop.log").size(), 60u);
}

TEST(Log, UiCutsCountScalarValues) {
  qor::log::reset_window_for_tests();
  clear_log();
  // A JSON string's compact text adds two quotes.
  json at_limit = std::string(3'998, 'a');
  // With its quotes this comes to 4,001 characters, one over the limit, while the text above makes
  // exactly 4,000 and is kept whole.
  json over_limit = std::string(3'999, 'a');
  std::string han;
  for (int i = 0; i < 200; ++i) han += "\xE4\xB8\xAD";  // 中
  qor::log::log_event_at(5, "at.limit", at_limit);
  qor::log::log_event_at(5, "over.limit", over_limit);
  qor::log::log_event_at(5, han, nullptr);
  qor::log::log_event_at(5, "null.detail", nullptr);
  auto lines = file_lines(home() / "logs" / "desktop.log");
  ASSERT_EQ(lines.size(), 4u);
  auto a = json::parse(lines[0]);
  EXPECT_EQ(a["detail"], at_limit);
  EXPECT_EQ(a["who"], "ui");
  EXPECT_EQ(a["result"], "fail");
  auto b = json::parse(lines[1]);
  // A detail that is too long is stored as a string holding the first 4,000 characters of its JSON
  // text, which is why it opens with a quote.
  std::string cut = b["detail"].get<std::string>();
  EXPECT_EQ(cut.size(), 4'000u);
  EXPECT_EQ(cut.front(), '"');
  auto c = json::parse(lines[2]);
  EXPECT_EQ(qor::log::scalar_count(c["what"].get<std::string>()), 120u);
  // The limit on a name counts characters, not bytes: 120 of the 200 remain, at 3 bytes each.
  EXPECT_EQ(c["what"].get<std::string>().size(), 360u);
  EXPECT_TRUE(json::parse(lines[3])["detail"].is_null());
}

// A character of 3 or 4 bytes counts as one and is not split, and asking for more than there are
// returns the whole text.
TEST(Log, ScalarCutOfMultibyteText) {
  struct Case {
    std::string in;
    std::size_t n;
    std::string want;
  } cases[] = {
      {"abc", 2, "ab"},
      {"abc", 5, "abc"},
      {"\xE4\xB8\xAD\xE6\x96\x87x", 1, "\xE4\xB8\xAD"},
      {"\xF0\x9F\x98\x80z", 1, "\xF0\x9F\x98\x80"},
      {"", 3, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(qor::log::first_scalars(c.in, c.n), c.want);
}
