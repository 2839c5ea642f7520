/*
 * Tests the process runner with real children, mostly small shell scripts written into a temporary
 * home. A run feeds optional stdin, hands each output line to a sink while it collects the text,
 * and ends with either an outcome or an error kind. The tests cover decoding, output and time
 * limits, descriptor handling, concurrency and the killing of whole process groups. Many scripts
 * print process ids so that a test can check afterwards that those processes are gone. Ending all
 * runs changes state shared by the whole program, so the test that does it must switch runs back
 * on.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <optional>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bridge/process.hpp"
#include "fixture.hpp"
#include "shell/sync.hpp"

namespace {

using namespace std::chrono_literals;
using qor::process::Limits;
using qor::process::RunError;
using qor::testing::gone;
using qor::testing::script;
using qor::testing::TempHome;

// The UTF-8 bytes of U+FFFD, the replacement character that takes the place of invalid input.
const std::string R = "\xEF\xBF\xBD";

// The sink captures `this`, so the object must outlive the run and stay in place. Lines are copied
// because a `string_view` does not own its bytes.
struct Collected {
  std::vector<std::string> lines;
  qor::process::LineSink sink() {
    return [this](std::string_view l) { lines.emplace_back(l); };
  }
};

// `std::stol` throws on a line that does not start with a number, so use this only for scripts
// that print nothing but ids.
std::vector<pid_t> pids_in(const std::vector<std::string>& lines) {
  std::vector<pid_t> out;
  for (const auto& l : lines) out.push_back(static_cast<pid_t>(std::stol(l)));
  return out;
}

TEST(Process, LinesReachTheSinkStrippedAndStdoutKeepsThemWhole) {
  TempHome home;
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> lines;
    std::string out;
  };
  // The sink loses the line feed and every CR right before it, while stdout keeps both: `a\r\r\n`
  // arrives as "a" but is stored whole. Decoding changes both views. The bytes \342\202 are the
  // start of a three-byte character cut off by the end of output, and they become one replacement,
  // not two.
  const Case cases[] = {
      {"last line without a line feed", "printf 'one\\ntwo'", {"one", "two"}, "one\ntwo"},
      {"only CR LF", "printf '\\r\\n'", {""}, "\r\n"},
      {"several CRs before LF", "printf 'a\\r\\r\\nb\\n'", {"a", "b"}, "a\r\r\nb\n"},
      {"inner CR stays", "printf 'a\\rb\\n'", {"a\rb"}, "a\rb\n"},
      {"empty lines", "printf '\\n\\n'", {"", ""}, "\n\n"},
      {"invalid UTF-8", "printf 'ok\\377\\n\\342\\202'", {"ok" + R, R}, "ok" + R + "\n" + R},
      {"no output", "true", {}, ""},
  };
  for (const auto& c : cases) {
    auto tool = script(home / "tool", c.body);
    Collected got;
    auto r = qor::process::run(tool, {}, {}, std::nullopt, 10s, got.sink());
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(got.lines, c.lines) << c.name;
    EXPECT_EQ(r->stdout_text, c.out) << c.name;
    EXPECT_EQ(r->code, 0) << c.name;
  }
}

TEST(Process, TheChildGetsOnlyStandardInputOutputAndError) {
  // Descriptors the host holds without close-on-exec, as libraries and engines leave them.
  int stray = ::open("/dev/null", O_RDONLY);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  // A stray descriptor numbered below 3 would be hidden among the standard three and prove
  // nothing.
  ASSERT_GE(stray, 3);
  // ls lists its own descriptors: 0 to 2, and the one it reads the folder through.
  auto r = qor::process::run("/bin/ls", {"/proc/self/fd"}, {}, std::string("in"), 10s, nullptr);
  ::close(stray);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  ASSERT_TRUE(r);
  // Each descriptor leaked into the child would add a line to this list.
  EXPECT_EQ(r->stdout_text, "0\n1\n2\n3\n");
}

TEST(Process, OutputLimits) {
  TempHome home;
  struct Case {
    const char* name;
    std::string body;
    Limits limits;
    bool overflow;
    std::size_t most_stdout;  // bytes kept at most
    std::string ends_with;
  };
  // The four limits are, in order, silence, deadline, a hard cap on output that ends the run as
  // overflow, and a tail size that drops old output instead. The whole case has 4000 + 1 + 4 =
  // 4005 bytes, within its bound of 4006. `seq` prints about 1.3 MB, of which at most 64 KiB may
  // stay.
  const Case cases[] = {
      {"endless lines stop at the limit", "exec yes", {std::nullopt, 60s, 1u << 20, std::nullopt}, true, 0, ""},
      {"one endless line stops at the limit", "exec tr '\\0' x < /dev/zero", {std::nullopt, 60s, 1u << 20, std::nullopt},
       true, 0, ""},
      {"under the limit is whole", "head -c 4000 /dev/zero | tr '\\0' x; echo; echo end",
       {std::nullopt, 60s, 1u << 20, std::nullopt}, false, 4006, "end\n"},
      {"a tail keeps the last lines whole", "seq 1 200000; echo '{\"last\":1}'",
       {std::nullopt, 60s, std::nullopt, 64u << 10}, false, 64u << 10, "199999\n200000\n{\"last\":1}\n"},
      {"a tail cuts a line longer than itself", "head -c 300000 /dev/zero | tr '\\0' x; echo; echo end",
       {std::nullopt, 60s, std::nullopt, 64u << 10}, false, (64u << 10) + 8, "end\n"},
  };
  for (const auto& c : cases) {
    auto tool = script(home / "tool", c.body);
    auto r = qor::process::run(tool, {}, {}, std::nullopt, c.limits, nullptr);
    if (c.overflow) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().kind, RunError::Kind::overflow) << c.name;
      // An overflow returns an error without an outcome, so there is no text to check.
      continue;
    }
    ASSERT_TRUE(r) << c.name;
    EXPECT_LE(r->stdout_text.size(), c.most_stdout) << c.name;
    EXPECT_TRUE(r->stdout_text.ends_with(c.ends_with)) << c.name << ": " << r->stdout_text.substr(0, 80);
  }
}

TEST(Process, StandardErrorKeepsItsTailAsItArrives) {
  TempHome home;
  // Twenty million bytes go out before the two-byte character \303\251, which must come through
  // undivided next to the trimmed flood.
  auto tool = script(home / "tool", "head -c 20000000 /dev/zero | tr '\\0' e >&2; printf '\\303\\251 the end' >&2");
  auto r = qor::process::run(tool, {}, {}, std::nullopt, 60s, nullptr);
  ASSERT_TRUE(r);
  EXPECT_LE(r->stderr_text.size(), qor::process::stderr_tail_bytes);
  EXPECT_TRUE(r->stderr_text.ends_with("eeee\xC3\xA9 the end"));
  EXPECT_EQ(r->stderr_text.find(R), std::string::npos) << "the cut falls on a character boundary";
}

TEST(Process, EndingAllRunsKillsEveryGroupAndRefusesNewRuns) {
  TempHome home;
  // The shell starts a grandchild, prints its id and waits, so both are alive once the line
  // arrives.
  auto tool = script(home / "tool", "sleep 1000 & echo $!; wait");
  std::atomic<bool> done{false};
  std::optional<std::expected<qor::process::Outcome, RunError>> result;
  std::mutex m;
  std::condition_variable cv;
  pid_t grandchild = 0;
  std::thread runner([&] {
    auto r = qor::process::run(tool, {}, {}, std::nullopt, 600s, [&](std::string_view l) {
      // The sink runs on the runner thread while the test thread waits for the id, so both sides
      // take the lock.
      std::lock_guard g(m);
      grandchild = static_cast<pid_t>(std::stol(std::string(l)));
      cv.notify_all();
    });
    result = std::move(r);
    done = true;
  });
  {
    // Waiting for the id proves that the run is under way; ending runs any earlier could refuse
    // the child instead of killing it.
    std::unique_lock g(m);
    ASSERT_TRUE(cv.wait_for(g, 60s, [&] { return grandchild > 0; }));
  }
  EXPECT_EQ(qor::process::running_groups().size(), 1u);
  qor::process::end_all_runs();
  // `result` is written without the lock, so it may be read only after this join.
  runner.join();
  ASSERT_TRUE(result && *result);
  // A child killed this way still yields an outcome that carries the signal, not a `RunError`.
  EXPECT_EQ((*result)->signal, SIGKILL);
  EXPECT_TRUE(gone(grandchild)) << "the whole group goes";
  EXPECT_TRUE(qor::process::running_groups().empty());
  auto late = qor::process::run(tool, {}, {}, std::nullopt, 10s, nullptr);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message, "the program is ending");
  // The refusal holds for the whole program; without this call later runs in the same test binary
  // would be refused too.
  qor::process::resume_runs_for_tests();
}

TEST(Process, StderrIsDecodedWithReplacementAndKeptWhole) {
  TempHome home;
  auto tool = script(home / "tool", "printf 'bad\\376 end' >&2; printf 'line\\n' >&2");
  auto r = qor::process::run(tool, {}, {}, std::nullopt, 10s, nullptr);
  ASSERT_TRUE(r);
  // The byte \376 can never occur in UTF-8, so it becomes exactly one replacement and the text
  // around it stays.
  EXPECT_EQ(r->stderr_text, "bad" + R + " end" + "line\n");
  EXPECT_EQ(r->stdout_text, "");
}

TEST(Process, ExitStatusDecoding) {
  TempHome home;
  struct Case {
    const char* body;
    std::optional<std::int32_t> code;
  };
  // `$$` is the shell's own id, so the last two scripts die by a signal and have no exit code. An
  // exit of 255 must stay 255 and not turn negative.
  const Case cases[] = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"exit 255", 255},
      {"kill -TERM $$", std::nullopt},
      {"kill -KILL $$", std::nullopt},
  };
  for (const auto& c : cases) {
    auto tool = script(home / "tool", c.body);
    auto r = qor::process::run(tool, {}, {}, std::nullopt, 10s, nullptr);
    ASSERT_TRUE(r) << c.body;
    EXPECT_EQ(r->code, c.code) << c.body;
  }
}

TEST(Process, ArgumentsEnvironmentAndStdinReachTheChild) {
  TempHome home;
  // The brackets make an empty argument visible, and `cat` copies stdin after the arguments and
  // the variable.
  auto tool = script(home / "tool", "for a in \"$@\"; do echo \"[$a]\"; done; echo \"lang=$QOR_LANG\"; cat");
  ::setenv("QOR_LANG", "xx", 1);
  Collected got;
  // The host has `QOR_LANG` set to "xx", so seeing "zh" proves that the given value replaces the
  // inherited one.
  auto r = qor::process::run(tool, {"a b", "", "--json"}, {{"QOR_LANG", "zh"}}, std::string("in\nput"), 10s,
                             got.sink());
  ::unsetenv("QOR_LANG");
  ASSERT_TRUE(r);
  EXPECT_EQ(got.lines, (std::vector<std::string>{"[a b]", "[]", "[--json]", "lang=zh", "in", "put"}));

  // Without stdin text the child reads the null device and sees the end at once.
  auto quiet = qor::process::run(tool, {}, {}, std::nullopt, 10s, nullptr);
  ASSERT_TRUE(quiet);
  EXPECT_EQ(quiet->stdout_text, "lang=\n");
}

TEST(Process, SpawnFailuresCarryTheSystemText) {
  TempHome home;
  // Without any execute bit the start is refused even for root, so this case does not depend on
  // who runs the tests.
  qor::testing::write_file(home / "not-executable", "#!/bin/sh\n", 0644);
  struct Case {
    std::filesystem::path program;
    const char* text;
  };
  const Case cases[] = {
      {home / "missing", "No such file or directory (os error 2)"},
      {home / "not-executable", "Permission denied (os error 13)"},
  };
  for (const auto& c : cases) {
    auto r = qor::process::run(c.program, {}, {}, std::nullopt, 10s, nullptr);
    ASSERT_FALSE(r) << c.program;
    EXPECT_EQ(r.error().kind, RunError::Kind::spawn);
    EXPECT_EQ(r.error().message, c.text);
  }
}

TEST(Process, LinesArriveWhileTheChildStillRuns) {
  TempHome home;
  const auto go = home / "go";
  // The child waits for the sink to answer its first line before printing the second.
  auto tool = script(home / "tool", "echo first; while [ ! -e '" + go.string() + "' ]; do sleep 0.01; done; echo second");
  std::vector<std::string> lines;
  std::thread::id sink_thread;
  auto r = qor::process::run(tool, {}, {}, std::nullopt, 20s, [&](std::string_view l) {
    lines.emplace_back(l);
    sink_thread = std::this_thread::get_id();
    if (l == "first") qor::testing::write_file(go, "");
  });
  ASSERT_TRUE(r) << "the first line was held back until the end";
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"}));
  // The sink is called on the thread that called `run`, which is why the locals it captures need
  // no lock.
  EXPECT_EQ(sink_thread, std::this_thread::get_id());
}

TEST(Process, StallLimitKillsASilentChildAndItsGroup) {
  TempHome home;
  // The grandchild's id is printed first and the child's second, so index 1 below is the child.
  auto tool = script(home / "tool", "sleep 30 & echo $!; echo $$; sleep 30");
  Collected got;
  auto r = qor::process::run(tool, {}, {}, std::nullopt, Limits{300ms, 30s}, got.sink());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, RunError::Kind::stalled);
  ASSERT_EQ(got.lines.size(), 2u);
  for (pid_t pid : pids_in(got.lines)) EXPECT_TRUE(gone(pid)) << pid;
  // The child itself was reaped: not even a zombie is left.
  EXPECT_NE(::kill(pids_in(got.lines)[1], 0), 0);
}

TEST(Process, StallLimitMeasuresSilenceSinceTheLastLine) {
  TempHome home;
  // Runs far longer than the stall limit in total, but never goes quiet for that long.
  auto tool = script(home / "tool", "i=0; while [ $i -lt 12 ]; do echo $i; sleep 0.25; i=$((i+1)); done");
  Collected got;
  auto r = qor::process::run(tool, {}, {}, std::nullopt, Limits{1500ms, 60s}, got.sink());
  ASSERT_TRUE(r);
  EXPECT_EQ(got.lines.size(), 12u);
}

TEST(Process, PlainDurationEndsSilenceOnlyAtTheDeadlineAsTimeout) {
  TempHome home;
  auto tool = script(home / "tool", "echo $$; sleep 30");
  Collected got;
  // A bare duration sets only the deadline, so a child that falls silent ends as `timeout` and not
  // as `stalled`.
  auto r = qor::process::run(tool, {}, {}, std::nullopt, 700ms, got.sink());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, RunError::Kind::timeout);
  ASSERT_EQ(got.lines.size(), 1u);
  EXPECT_NE(::kill(pids_in(got.lines)[0], 0), 0);
}

TEST(Process, ChildThatNeverStopsPrintingStillMeetsItsDeadline) {
  TempHome home;
  auto tool = script(home / "tool", "while :; do echo spam; done");
  // Steady output keeps restarting the silence clock, so only the deadline can end this run. It
  // has to be checked while data is still arriving, not just when the pipe is idle.
  auto r = qor::process::run(tool, {}, {}, std::nullopt, Limits{1s, 700ms}, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, RunError::Kind::timeout);
}

TEST(Process, WaitsForAGrandchildThatKeepsStdoutOpen) {
  TempHome home;
  // The shell exits with 4 at once, but its subshell holds stdout for another half second. The run
  // lasts until the pipe closes, then reports the shell's own code.
  auto tool = script(home / "tool", "(sleep 0.5; echo late) & echo early; exit 4");
  Collected got;
  auto r = qor::process::run(tool, {}, {}, std::nullopt, 20s, got.sink());
  ASSERT_TRUE(r);
  EXPECT_EQ(got.lines, (std::vector<std::string>{"early", "late"}));
  EXPECT_EQ(r->code, 4);
}

TEST(Process, LimitKillsAGrandchildThatOutlivesTheChild) {
  TempHome home;
  struct Case {
    const char* name;
    std::string body;
  };
  // Both shells exit with 0 straight away, yet the run counts as a timeout because the sleeping
  // grandchild still holds a pipe. Its id is the only line printed.
  const Case cases[] = {
      {"holding stdout", "sleep 30 & echo $!; exit 0"},
      // Standard error held open past the deadline must not hold the run either.
      {"holding only stderr", "sleep 30 >/dev/null & echo $!; exit 0"},
  };
  for (const auto& c : cases) {
    auto tool = script(home / "tool", c.body);
    Collected got;
    auto r = qor::process::run(tool, {}, {}, std::nullopt, 800ms, got.sink());
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, RunError::Kind::timeout) << c.name;
    ASSERT_EQ(got.lines.size(), 1u) << c.name;
    EXPECT_TRUE(gone(pids_in(got.lines)[0])) << c.name;
  }
}

TEST(Process, TenMegabytesInAndOutWithoutDeadlock) {
  TempHome home;
  std::string input;
  input.reserve(10 * 1024 * 1024);
  // Numbered rows: output kept in pieces must come back whole and in order.
  for (int i = 0; input.size() < 10 * 1024 * 1024; ++i) {
    // Each row has 8 digits, 91 letters and a line feed, 100 bytes in all. The loop passes
    // 10,485,760 bytes with row 104,857, so the number has at most six digits and the padding
    // cannot go below zero.
    std::string number = std::to_string(i);
    input += std::string(8 - number.size(), '0') + number + std::string(91, 'q') + "\n";
  }
  std::size_t lines = 0;
  // `cat` answers while its input is still being written. Writing everything before reading would
  // block both sides once the pipes are full.
  auto r = qor::process::run("/bin/cat", {}, {}, input, 60s, [&](std::string_view l) {
    if (l.size() == 99) ++lines;
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(r->stdout_text.size(), input.size());
  // Comparing inside `EXPECT_TRUE` avoids printing two texts of ten megabytes on a mismatch.
  EXPECT_TRUE(r->stdout_text == input);
  EXPECT_EQ(lines, input.size() / 100);
}

TEST(Process, ChildThatIgnoresItsStdinDoesNotHurtTheHost) {
  TempHome home;
  auto tool = script(home / "tool", "echo done");
  // Four megabytes are more than a pipe holds by default, so the host is still writing when the
  // child exits. That write raises SIGPIPE, which by default would end the test program.
  auto r = qor::process::run(tool, {}, {}, std::string(4 * 1024 * 1024, 'x'), 20s, nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->stdout_text, "done\n");
}

TEST(Process, TenConcurrentRunsOnThePoolDoNotWaitForEachOther) {
  TempHome home;
  constexpr int runs = 10;
  // Each child announces itself and then waits until all ten have started: runs that queued
  // behind each other would never meet and would end at their limit.
  auto tool = script(home / "tool",
                     "touch \"$1/started.$2\"\n"
                     "while [ $(ls \"$1\" | grep -c '^started') -lt " +
                         std::to_string(runs) +
                         " ]; do sleep 0.02; done\n"
                         "echo met $2\n");
  std::mutex lock;
  std::condition_variable done;
  int finished = 0;
  std::vector<std::string> results(runs);
  for (int i = 0; i < runs; ++i) {
    // `i` is copied because the loop moves on before the task runs. The rest is taken by reference
    // and stays alive because the test waits for all tasks.
    qor::sync::spawn_blocking([&, i] {
      auto r = qor::process::run(tool, {home.path().string(), std::to_string(i)}, {}, std::nullopt, 30s, nullptr);
      std::lock_guard guard(lock);
      results[i] = r ? r->stdout_text : "failed";
      ++finished;
      // Notifying under the lock matters: the waiting test cannot leave and destroy the condition
      // variable until the guard is released.
      done.notify_one();
    });
  }
  std::unique_lock guard(lock);
  done.wait(guard, [&] { return finished == runs; });
  for (int i = 0; i < runs; ++i) EXPECT_EQ(results[i], "met " + std::to_string(i) + "\n");
}

TEST(Process, ThrowingSinkStopsTheChildInsteadOfLeavingItBehind) {
  TempHome home;
  auto tool = script(home / "tool", "echo $$; sleep 30");
  pid_t child = 0;
  auto r = qor::process::run(tool, {}, {}, std::nullopt, 30s, [&](std::string_view l) {
    child = static_cast<pid_t>(std::stol(std::string(l)));
    // An exception from the sink must not escape `run`; it comes back as an error holding its
    // text, after the child has been killed and reaped.
    throw std::runtime_error("window gone");
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, RunError::Kind::spawn);
  EXPECT_EQ(r.error().message, "line sink failed: window gone");
  ASSERT_GT(child, 0);
  EXPECT_NE(::kill(child, 0), 0);
}

TEST(Process, KillTreeEndsTheGroupAndReapsTheChild) {
  TempHome home;
  // A child started outside run, in its own group, with a grandchild.
  auto tool = script(home / "tool", "sleep 30 & echo $! > \"$1\"; sleep 30");
  const auto pidfile = home / "pid";
  pid_t child = ::fork();
  // Both sides call `setpgid`, so the group exists whichever runs first. `_exit` keeps a failed
  // exec from running the test program's exit handlers in the child.
  if (child == 0) {
    ::setpgid(0, 0);
    ::execl(tool.c_str(), tool.c_str(), pidfile.c_str(), nullptr);
    ::_exit(127);
  }
  ASSERT_GT(child, 0);
  ::setpgid(child, child);
  while (qor::testing::read_file(pidfile).empty()) std::this_thread::sleep_for(10ms);
  // The shell writes this file only after starting the grandchild, so text in it means that both
  // processes exist.
  pid_t grandchild = static_cast<pid_t>(std::stol(qor::testing::read_file(pidfile)));
  qor::process::kill_tree(child);
  EXPECT_NE(::kill(child, 0), 0);
  EXPECT_TRUE(gone(grandchild));
}

}  // namespace
