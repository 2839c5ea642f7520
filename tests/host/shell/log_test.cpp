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
  static fs::path h = [] {
    auto p = fs::temp_directory_path() / ("qor-log-test-" + std::to_string(getpid()));
    fs::remove_all(p);
    return p;
  }();
  return h;
}

std::vector<std::string> file_lines(const fs::path& f) {
  std::ifstream in(f);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// ctest runs every test in its own process, so each fixes the log file itself.
void clear_log() {
  qor::log::init(home());
  fs::remove(home() / "logs" / "desktop.log");
  fs::remove(home() / "logs" / "desktop.log.1");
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
    out << std::string(qor::log::rotate_at, 'x');
  }
  qor::log::event("after.rotate", "ok", nullptr);
  EXPECT_EQ(fs::file_size(home() / "logs" / "desktop.log.1"), qor::log::rotate_at);
  auto lines = file_lines(home() / "logs" / "desktop.log");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("after.rotate"), std::string::npos);
}

TEST(Log, JustBelowThresholdDoesNotRotate) {
  clear_log();
  fs::create_directories(home() / "logs");
  {
    std::ofstream out(home() / "logs" / "desktop.log", std::ios::binary);
    out << std::string(qor::log::rotate_at - 1, 'x') << '\n';
  }
  fs::resize_file(home() / "logs" / "desktop.log", qor::log::rotate_at - 1);
  qor::log::event("no.rotate", "ok", nullptr);
  EXPECT_FALSE(fs::exists(home() / "logs" / "desktop.log.1"));
}

TEST(Log, ConcurrentLinesNeverInterleave) {
  clear_log();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        ordered_json d;
        d["thread"] = t;
        d["pad"] = std::string(300, 'a' + t);
        qor::log::event("many.threads", "ok", d);
      }
    });
  for (auto& th : threads) th.join();
  std::size_t parsed = 0;
  for (const auto& f : {home() / "logs" / "desktop.log.1", home() / "logs" / "desktop.log"})
    for (const auto& l : file_lines(f)) {
      auto j = json::parse(l, nullptr, false);
      ASSERT_FALSE(j.is_discarded()) << l.substr(0, 80);
      ++parsed;
    }
  EXPECT_EQ(parsed, 1600u);
}

TEST(Log, UiLinesAreRateLimitedPerWindow) {
  clear_log();
  qor::log::reset_window_for_tests();
  const std::uint64_t t0 = 1'000'000;
  for (int i = 0; i < 31; ++i) qor::log::log_event_at(t0 + i, "ui.fail", nullptr);
  EXPECT_EQ(file_lines(home() / "logs" / "desktop.log").size(), 30u);
  qor::log::log_event_at(t0 + 59'999, "ui.fail", nullptr);
  EXPECT_EQ(file_lines(home() / "logs" / "desktop.log").size(), 30u);
  qor::log::log_event_at(t0 + 60'000, "ui.fail", nullptr);
  EXPECT_EQ(file_lines(home() / "logs" / "desktop.log").size(), 31u);
  // A clock that went backwards counts as no time passed.
  for (int i = 0; i < 40; ++i) qor::log::log_event_at(t0, "ui.back", nullptr);
  EXPECT_EQ(file_lines(home() / "logs" / "desktop.log").size(), 60u);
}

TEST(Log, UiCutsCountScalarValues) {
  qor::log::reset_window_for_tests();
  clear_log();
  // A JSON string's compact text adds two quotes.
  json at_limit = std::string(3'998, 'a');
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
  std::string cut = b["detail"].get<std::string>();
  EXPECT_EQ(cut.size(), 4'000u);
  EXPECT_EQ(cut.front(), '"');
  auto c = json::parse(lines[2]);
  EXPECT_EQ(qor::log::scalar_count(c["what"].get<std::string>()), 120u);
  EXPECT_EQ(c["what"].get<std::string>().size(), 360u);
  EXPECT_TRUE(json::parse(lines[3])["detail"].is_null());
}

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
