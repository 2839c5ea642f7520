/*
 * Checks the path of a page's request to the tool: validation, the Core check for a runnable copy,
 * the run under its limits, and the JSON answer or error. Most tests use a Fixture whose shell
 * script acts differently for each subcommand, so that a chosen command produces output, silence,
 * a failure or a signal. Errors come back as JSON text with a "kind", and the tests compare that
 * text exactly where the page depends on it. Several tests also look at the stamp file afterwards,
 * because only some failures may make Core forget its checked copy.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <stdexcept>

#include "bridge/invoke.hpp"
#include "bridge/stamp.hpp"
#include "fixture.hpp"
#include "shell/log.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using qor::Core;
using qor::invoke::Call;
using qor::testing::TempHome;

// The stand-in's behaviour per subcommand.
const char* tool_body = R"(for a in "$@"; do [ "$a" = fail ] && { echo failing; exit 5; }; done
case "$1 $2" in
  "desktop overview") echo "lang=$QOR_LANG"; echo '{"protocol":11,"ok":true,"data":{}}' ;;
  "desktop doctor")
    i=0; while [ $i -lt 3000 ]; do printf x >&2; printf y; i=$((i+1)); done
    i=0; while [ $i -lt 2000 ]; do printf '\303\251' >&2; printf z; i=$((i+1)); done
    exit 1 ;;
  "desktop connect") sleep 30 ;;
  "desktop install") echo one; echo; echo three ;;
  "desktop prepare") echo start; sleep 30 ;;
  "desktop speedtest") kill -TERM $$ ;;
  "login --json") cat ;;
  *) echo "args:$*" ;;
esac)";

// A home with a shipped script and the Core that installs it. The order of the members matters:
// `shipped` is written inside `home`, and `core` takes both. The script answers --version before
// it reaches tool_body, so the body's cases never disturb a probe.
struct Fixture {
  TempHome home;
  fs::path shipped = qor::testing::tool(home / "bundle/qor", "1.0.0", tool_body);
  Core core{home.path(), shipped};
};

// Reads just the kind, for errors whose detail varies. It throws when the text is not JSON, which
// fails the test.
std::string kind_of(const std::string& error_text) { return nlohmann::json::parse(error_text)["kind"]; }

// Core has no copy to run here, so a request that passes validation still fails, but with
// "unavailable". That tells accepted requests from refused ones without starting a process.
TEST(Invoke, RefusalsComeBeforeTheToolCheckWithTheirExactTexts) {
  TempHome home;
  Core nothing(home.path(), std::nullopt);  // any call that gets past the checks is "unavailable"
  struct Case {
    std::vector<std::string> args;
    std::string window;
    std::optional<std::string> lang;
    std::string error;  // the whole CallError text, or just "unavailable" when the call passed
  };
  const std::string unavailable = "unavailable";
  const Case cases[] = {
      {{"route", "--json"}, "main", std::nullopt, unavailable},
      {{"route", "x"}, "main", std::nullopt, R"({"kind":"rejected","detail":"command not allowed: route x"})"},
      {{"login", "--json", "x"}, "main", std::nullopt,
       R"({"kind":"rejected","detail":"unexpected argument after login"})"},
      {{"route", ""}, "main", std::nullopt, R"({"kind":"rejected","detail":"unexpected argument after route"})"},
      {{"desktop"}, "main", std::nullopt, R"({"kind":"rejected","detail":"command not allowed: desktop "})"},
      {{"desktop", "--json"}, "main", std::nullopt, R"({"kind":"rejected","detail":"command not allowed: desktop "})"},
      {{}, "main", std::nullopt, R"({"kind":"rejected","detail":"no command"})"},
      {{"Desktop", "overview"}, "main", std::nullopt,
       R"({"kind":"rejected","detail":"command not allowed: Desktop overview"})"},
      {{"logout", "now"}, "main", std::nullopt, R"({"kind":"rejected","detail":"command not allowed: logout now"})"},
      {{"route", "add", "name", "https://x", ""}, "main", std::nullopt, unavailable},
      {{"desktop", "overview", std::string("a\0b", 3)}, "main", std::nullopt,
       R"({"kind":"rejected","detail":"argument contains NUL"})"},
      {{"desktop", "uninstall", "claude"}, "popover", std::nullopt,
       R"({"kind":"rejected","detail":"command not allowed from window popover"})"},
      {{"desktop", "uninstall", "claude"}, "main", std::nullopt, unavailable},
      {{"desktop", "delete-sessions", "x"}, "popover", std::nullopt,
       R"({"kind":"rejected","detail":"command not allowed from window popover"})"},
      // The window rule is checked before the table.
      {{"desktop", "uninstall", std::string("\0", 1)}, "popover", std::nullopt,
       R"({"kind":"rejected","detail":"command not allowed from window popover"})"},
      {{"desktop", "overview"}, "popover", std::nullopt, unavailable},
      {{"desktop", "overview"}, "main", "fr", R"({"kind":"rejected","detail":"language not allowed: fr"})"},
      {{"desktop", "overview"}, "main", "", R"({"kind":"rejected","detail":"language not allowed: "})"},
      {{"desktop", "overview"}, "main", "zh", unavailable},
      {{"login", "--json", "--with-key"}, "main", "en", unavailable},
  };
  for (const auto& c : cases) {
    // The fields are the arguments, the text for stdin, the language and the timeout in
    // milliseconds.
    Call call{c.args, std::nullopt, c.lang, std::nullopt};
    auto got = qor::invoke::qor(nothing, c.window, call);
    ASSERT_FALSE(got);
    if (c.error == unavailable)
      EXPECT_EQ(kind_of(got.error()), "unavailable") << got.error();
    else
      EXPECT_EQ(got.error(), c.error);
  }
  // Each entry of the table must pass validation without further arguments. An empty second word
  // marks a command that consists of one word, which must not be given an empty argument instead.
  for (const auto& [first, sub] : qor::invoke::table) {
    std::vector<std::string> args{std::string(first)};
    if (!sub.empty()) args.emplace_back(sub);
    EXPECT_TRUE(qor::invoke::validate(args)) << first << " " << sub;
  }
}

TEST(Invoke, LimitsPerCommand) {
  using qor::process::Duration;
  struct Case {
    std::optional<std::uint64_t> timeout_ms;
    Duration total;
  };
  // The requested time is held between 1 and 300 seconds, with 60 when none is given: 10 ms
  // becomes 1 s, 5,500 ms stays as it is, and 999,999 ms becomes 300 s.
  const Case cases[] = {
      {std::nullopt, 60s}, {10, 1s}, {999, 1s}, {1'000, 1s}, {5'500, 5'500ms}, {300'000, 300s}, {999'999, 300s},
  };
  for (const auto& c : cases) {
    auto l = qor::invoke::limits_for_qor(c.timeout_ms);
    EXPECT_EQ(l.total, c.total);
    // A plain call sends nothing while it runs, so silence is not a reason to end it; only the
    // total time counts.
    EXPECT_FALSE(l.stall);
  }
  struct Stream {
    std::vector<std::string> args;
    std::optional<Duration> stall;
    Duration total;
  };
  // Every streamed command may be silent for 600 seconds. Install and prepare may take 21,600
  // seconds (six hours) in total, the others 900 (fifteen minutes).
  const Stream streams[] = {
      {{"desktop", "install", "claude"}, 600s, 21'600s},
      {{"desktop", "prepare", "claude"}, 600s, 21'600s},
      {{"desktop", "uninstall", "claude"}, 600s, 900s},
      {{"login", "--json"}, 600s, 900s},
      {{"desktop"}, 600s, 900s},
  };
  for (const auto& s : streams) {
    auto l = qor::invoke::limits_for_stream(s.args);
    EXPECT_EQ(l.stall, s.stall);
    EXPECT_EQ(l.total, s.total);
    // Streamed lines went to the page already: the answer keeps a tail, and no total bound applies.
    EXPECT_EQ(l.output_tail, qor::invoke::stream_output_tail);
    EXPECT_FALSE(l.output_max);
  }
  EXPECT_EQ(qor::invoke::limits_for_qor(std::nullopt).output_max, qor::invoke::output_max);
}

// The first call installs the tool and writes the stamp. The stamp must still be there at the end,
// since a refusal says nothing about the tool and must not cost another check.
TEST(Invoke, OverLongArgumentsAreRefusedBeforeAnySpawnAndDoNotBlameTheTool) {
  Fixture s;
  const Call ok{{"desktop", "overview"}, std::nullopt, std::nullopt, std::nullopt};
  ASSERT_TRUE(qor::invoke::qor(s.core, "main", ok));
  ASSERT_TRUE(fs::exists(qor::stamp::location(s.home.path())));
  const std::string longest(qor::invoke::longest_argument, 'a');
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string detail;  // empty: accepted
  };
  const Case cases[] = {
      {"10 MB", {"desktop", "set", "claude", std::string(10'000'000, 'x')}, "argument too long: 10000000 bytes, at most 32768"},
      {"one byte over", {"desktop", "set", longest + "b"}, "argument too long: 32769 bytes, at most 32768"},
      {"at the bound", {"desktop", "set", longest}, ""},
      {"many that add up", std::vector<std::string>{"desktop", "set"}, "arguments too long"},
  };
  for (const auto& c : cases) {
    auto args = c.args;
    // Twenty arguments of 32,768 bytes make 655,360 bytes. Each one is within its own bound, so
    // only the check on the sum can refuse them.
    if (std::string_view(c.name) == "many that add up") args.insert(args.end(), 20, longest);
    auto v = qor::invoke::validate(args);
    if (c.detail.empty()) {
      EXPECT_TRUE(v) << c.name;
      continue;
    }
    ASSERT_FALSE(v) << c.name;
    EXPECT_TRUE(v.error().starts_with(c.detail)) << c.name << ": " << v.error();
    // The same arguments go through the full call as well, to show that it applies validate() and
    // reports the refusal as "rejected".
    auto got = qor::invoke::qor(s.core, "main", Call{args, std::nullopt, std::nullopt, std::nullopt});
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(kind_of(got.error()), "rejected") << c.name;
  }
  EXPECT_TRUE(fs::exists(qor::stamp::location(s.home.path()))) << "a refused argument is not a broken tool";
}

TEST(Invoke, OutputBeyondTheLimitIsAnOverflowWithItsBytes) {
  TempHome home;
  // `yes` prints without end, so only the output limit can stop it early; `exec` makes it replace
  // the shell instead of running as its child.
  auto shipped = qor::testing::tool(home / "bundle/qor", "1.0.0", "exec yes");
  Core core(home.path(), shipped);
  auto limits = qor::invoke::limits_for_qor(std::nullopt);
  // 1u << 20 is 1,048,576, the number of bytes the error must name. The lower limit is why the
  // test calls execute() directly: qor() takes no limits from its caller.
  limits.output_max = 1u << 20;
  auto got = qor::invoke::execute(core, "main", Call{{"desktop", "doctor"}, std::nullopt, std::nullopt, std::nullopt},
                                  std::nullopt, nullptr, limits);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), R"({"kind":"overflow","bytes":1048576})");
  EXPECT_TRUE(fs::exists(qor::stamp::location(home.path()))) << "a chatty tool still runs";
}

TEST(Invoke, AnswersTheOutcomeWithLanguageAndStdin) {
  Fixture s;
  auto got = qor::invoke::qor(s.core, "popover", Call{{"desktop", "overview"}, std::nullopt, "zh", std::nullopt});
  ASSERT_TRUE(got) << got.error();
  // The script echoes QOR_LANG, which shows that the language reaches the tool through its
  // environment. The dump also fixes the order of the keys in the answer.
  EXPECT_EQ(got->dump(), R"({"code":0,"stdout":"lang=zh\n{\"protocol\":11,\"ok\":true,\"data\":{}}\n","stderr":""})");

  // For this command the script is just `cat`, so stdout repeats what was sent to stdin. It also
  // ends only when stdin is closed, so a pipe left open would run into the timeout.
  auto echoed = qor::invoke::qor(s.core, "main", Call{{"login", "--json"}, "qk-secret", std::nullopt, std::nullopt});
  ASSERT_TRUE(echoed);
  EXPECT_EQ((*echoed)["stdout"], "qk-secret");

  // The script sends itself SIGTERM. A process ended by a signal has no exit code, so the page
  // gets an answer with a null code, not an error.
  auto killed = qor::invoke::qor(s.core, "main", Call{{"desktop", "speedtest"}, std::nullopt, std::nullopt, 5'000});
  ASSERT_TRUE(killed);
  EXPECT_TRUE((*killed)["code"].is_null());
}

// The script writes 3,000 "x" and then 2,000 "é" to stderr, 7,000 bytes in all. Keeping 2,000
// characters leaves exactly the accents, which take 4,000 bytes; a cut by bytes would leave only
// 1,000 of them. Both streams are written in turn, so each has to be read while the tool runs. The
// exit code 1 is part of a normal answer.
TEST(Invoke, StderrKeepsItsLastTwoThousandCharactersAndStdoutIsWhole) {
  Fixture s;
  auto got = qor::invoke::qor(s.core, "main", Call{{"desktop", "doctor"}, std::nullopt, std::nullopt, std::nullopt});
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ((*got)["code"], 1);
  std::string accents;
  for (int i = 0; i < 2000; ++i) accents += "\xC3\xA9";
  EXPECT_EQ((*got)["stderr"], accents);
  EXPECT_EQ((*got)["stdout"], std::string(3000, 'y') + std::string(2000, 'z'));
}

TEST(Invoke, LimitsBecomeTimeoutAndStalledWithTheirSeconds) {
  Fixture s;
  // The script sleeps for 30 seconds. The 10 ms asked for are raised to the lower bound, so the
  // error names 1 second.
  auto slow = qor::invoke::qor(s.core, "main", Call{{"desktop", "connect", "claude"}, std::nullopt, std::nullopt, 10});
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error(), R"({"kind":"timeout","seconds":1})");

  std::vector<std::string> lines;
  // The limits are 1 second of silence and 30 seconds in total. The script prints "start" and then
  // sleeps, so the silence limit strikes first, and the line printed before it must already have
  // been sent.
  auto silent = qor::invoke::execute(
      s.core, "main", Call{{"desktop", "prepare", "claude"}, std::nullopt, std::nullopt, std::nullopt},
      std::string("p1"), [&](const ordered_json& l) { lines.push_back(l.dump()); },
      qor::process::Limits{1s, 30s});
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error(), R"({"kind":"stalled","seconds":1})");
  EXPECT_EQ(lines, (std::vector<std::string>{R"({"id":"p1","line":"start"})"}));
}

// The blank line is sent as an event of its own, so the page can rebuild the output exactly.
// Sending the lines does not take them out of the answer's stdout.
TEST(Invoke, StreamSendsEveryLineInOrderBeforeAnswering) {
  Fixture s;
  std::vector<std::string> lines;
  auto got = qor::invoke::qor_stream(s.core, "main",
                                     Call{{"desktop", "install", "claude"}, std::nullopt, std::nullopt, std::nullopt},
                                     "s-7", [&](const ordered_json& l) { lines.push_back(l.dump()); });
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(lines, (std::vector<std::string>{R"({"id":"s-7","line":"one"})", R"({"id":"s-7","line":""})",
                                             R"({"id":"s-7","line":"three"})"}));
  EXPECT_EQ((*got)["stdout"], "one\n\nthree\n");
}

// An exception from the callback is caught for each line: all three lines are still offered, and
// the tool runs to its end with its output kept.
TEST(Invoke, AFailingEmitDoesNotStopTheRun) {
  Fixture s;
  int calls = 0;
  auto got = qor::invoke::qor_stream(s.core, "main",
                                     Call{{"desktop", "install", "claude"}, std::nullopt, std::nullopt, std::nullopt},
                                     "s", [&](const ordered_json&) {
                                       ++calls;
                                       throw std::runtime_error("window gone");
                                     });
  ASSERT_TRUE(got);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ((*got)["stdout"], "one\n\nthree\n");
}

// Core still holds its result after the file is deleted, so the second call tries to start a
// missing file. That failure makes Core forget both result and stamp, and the third call installs
// the shipped copy again. The failed call itself is not repeated, so the page sees the error once.
TEST(Invoke, DeletedStableCopyFailsToSpawnThenIsInstalledAgain) {
  Fixture s;
  const Call call{{"desktop", "overview"}, std::nullopt, std::nullopt, std::nullopt};
  ASSERT_TRUE(qor::invoke::qor(s.core, "main", call));
  const auto stable = s.home / "app/qor";
  ASSERT_TRUE(fs::exists(qor::stamp::location(s.home.path())));
  fs::remove(stable);

  auto failed = qor::invoke::qor(s.core, "main", call);
  ASSERT_FALSE(failed);
  // The raw string needs the delimiter `j` because the text itself contains a closing parenthesis
  // followed by a quote.
  EXPECT_EQ(failed.error(), R"j({"kind":"spawn","detail":"No such file or directory (os error 2)"})j");
  EXPECT_FALSE(fs::exists(qor::stamp::location(s.home.path()))) << "the check should be forgotten";

  auto again = qor::invoke::qor(s.core, "main", call);
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(fs::exists(stable));
  EXPECT_EQ(qor::testing::read_file(stable), qor::testing::read_file(s.shipped));
}

// The detail passes on the text of the failed Core check, so the page can show why no copy could
// be used.
TEST(Invoke, UnusableToolIsUnavailableWithTheCheckText) {
  TempHome home;
  Core core(home.path(), std::nullopt);
  auto got = qor::invoke::qor(core, "main", Call{{"logout"}, std::nullopt, std::nullopt, std::nullopt});
  ASSERT_FALSE(got);
  auto j = nlohmann::json::parse(got.error());
  EXPECT_EQ(j["kind"], "unavailable");
  EXPECT_TRUE(j["detail"].get<std::string>().starts_with("no runnable qor: the app bundles none"));
}

// Finds the call records whose arguments contain `marker`. The log is shared by all tests in the
// process, so without the filter records of other tests would be counted. Each line has to be
// valid JSON, or parse() throws.
std::vector<ordered_json> logged_calls(const std::string& marker) {
  std::vector<ordered_json> out;
  std::istringstream in(qor::testing::read_file(qor::log::file()));
  for (std::string l; std::getline(in, l);) {
    auto j = ordered_json::parse(l);
    if (j["what"] == "qor.call" && j["detail"]["operation"].dump().find(marker) != std::string::npos)
      out.push_back(j);
  }
  return out;
}

// Six calls leave four records, in this order: set, config, connect, speedtest. The successful
// read and the refused call are missing from the file.
TEST(Invoke, CallsAreLoggedAndSuccessfulReadsStayOutOfTheFile) {
  qor::log::init(qor::testing::log_home());
  Fixture s;
  // The temporary folder's name is unique, so passing it as an argument marks the calls of this
  // test.
  const std::string marker = "m" + s.home.path().filename().string();
  auto call = [&](std::string_view window, std::vector<std::string> args, std::optional<std::uint64_t> timeout_ms) {
    return qor::invoke::qor(s.core, window, Call{std::move(args), std::nullopt, "en", timeout_ms});
  };
  ASSERT_TRUE(call("main", {"desktop", "overview", marker}, std::nullopt));       // a read: console only
  ASSERT_TRUE(call("main", {"desktop", "set", marker}, std::nullopt));            // a change
  ASSERT_TRUE(call("main", {"desktop", "config", marker, "fail"}, std::nullopt)); // a read that failed
  ASSERT_FALSE(call("main", {"desktop", "connect", marker}, 10));                 // a timeout
  ASSERT_FALSE(call("popover", {"desktop", "uninstall", marker}, std::nullopt));  // refused: not logged
  ASSERT_TRUE(call("main", {"desktop", "speedtest", marker}, std::nullopt));      // ended by a signal

  auto lines = logged_calls(marker);
  ASSERT_EQ(lines.size(), 4u);
  // Collected in the order they were written, so a reordered, added or dropped key fails the
  // comparison.
  std::vector<std::string> keys;
  for (const auto& [k, v] : lines[0]["detail"].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"operation", "language", "milliseconds", "code", "signal", "error"}));

  EXPECT_EQ(lines[3]["result"], "fail") << "a tool killed by a signal did not succeed";
  EXPECT_EQ(lines[3]["detail"]["code"], nullptr);
  EXPECT_EQ(lines[3]["detail"]["signal"], SIGTERM);

  EXPECT_EQ(lines[0]["result"], "ok");
  EXPECT_EQ(lines[0]["detail"]["operation"], ordered_json({"desktop", "set", marker}));
  EXPECT_EQ(lines[0]["detail"]["language"], "en");
  EXPECT_EQ(lines[0]["detail"]["code"], 0);
  EXPECT_EQ(lines[0]["detail"]["error"], nullptr);
  EXPECT_TRUE(lines[0]["detail"]["milliseconds"].is_number_unsigned());

  EXPECT_EQ(lines[1]["result"], "ok");
  EXPECT_EQ(lines[1]["detail"]["operation"][1], "config");
  // The argument "fail" makes the script exit with 5. The result is still "ok", because the tool
  // ran and answered, but the non-zero code is what brings this read into the file.
  EXPECT_EQ(lines[1]["detail"]["code"], 5);

  EXPECT_EQ(lines[2]["result"], "fail");
  EXPECT_EQ(lines[2]["detail"]["operation"][1], "connect");
  EXPECT_EQ(lines[2]["detail"]["code"], nullptr);
  // The error is stored as a JSON object, not as quoted text, and the 10 ms appear as the 1 second
  // actually applied.
  EXPECT_EQ(lines[2]["detail"]["error"].dump(), R"({"kind":"timeout","seconds":1})");
}

}  // namespace
