#pragma once
// One run of an outside program under a time limit, with its whole process group
// killed when the limit is reached. Blocking: call it off the UI thread.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor::process {

using Duration = std::chrono::milliseconds;

// A total limit and an optional limit on silence between output lines, plus bounds on what
// standard output may cost the host.
struct Limits {
  std::optional<Duration> stall;
  Duration total{};
  // More standard output than this ends the run as an overflow.
  std::optional<std::size_t> output_max;
  // Keep only about this many bytes of standard output (whole lines, the last one always kept);
  // a longer single line is cut to this size. For runs whose lines were handed on as they came.
  std::optional<std::size_t> output_tail;
};

// Standard error is kept as it arrives up to its last this many bytes, more than enough
// for any tail of it that a caller shows.
inline constexpr std::size_t stderr_tail_bytes = 16 * 1024;

// A run that ended by itself. The members avoid the names stdout/stderr,
// which are macros on some C libraries.
struct Outcome {
  std::string stdout_text;  // every line as received, line endings kept
  std::string stderr_text;
  std::optional<std::int32_t> code;  // absent when ended by a signal
  std::optional<int> signal;         // the signal that ended it
};

struct RunError {
  enum class Kind { spawn, timeout, stalled, overflow };
  Kind kind = Kind::spawn;
  std::string message;  // only for spawn

  static RunError spawn(std::string text) { return {Kind::spawn, std::move(text)}; }
  static RunError timeout() { return {Kind::timeout, {}}; }
  static RunError stalled() { return {Kind::stalled, {}}; }
  static RunError overflow() { return {Kind::overflow, {}}; }
};

using Env = std::vector<std::pair<std::string, std::string>>;
// Called on the calling thread, in order, with each line stripped of CR and LF.
using LineSink = std::function<void(std::string_view line)>;

// A plain duration is a total limit without a stall limit.
inline Limits as_limits(Limits limits) { return limits; }
template <class Rep, class Period>
Limits as_limits(std::chrono::duration<Rep, Period> total) {
  return Limits{std::nullopt, std::chrono::duration_cast<Duration>(total)};
}

std::expected<Outcome, RunError> run_limited(const std::filesystem::path& program, const std::vector<std::string>& args,
                                             const Env& env, const std::optional<std::string>& stdin_text,
                                             const Limits& limits, const LineSink& on_line);

// Returns after the process has ended or has been killed with its group.
template <class Limit>
std::expected<Outcome, RunError> run(const std::filesystem::path& program, const std::vector<std::string>& args,
                                     const Env& env, const std::optional<std::string>& stdin_text, Limit limit,
                                     const LineSink& on_line) {
  return run_limited(program, args, env, stdin_text, as_limits(limit), on_line);
}

// Kills the child's process group through /bin/kill, then the child, and reaps it. Never fails.
void kill_tree(pid_t child);

// Kills the process group of every run still going and refuses new runs: the host is ending
// and no tool may outlive it. Safe to call more than once.
void end_all_runs();
// Tests only: runs may start again after end_all_runs.
void resume_runs_for_tests();
// True once end_all_runs has been called.
bool ending();
// Process groups of the runs going now.
std::vector<pid_t> running_groups();

// The operating system's text for an error number, with the number.
std::string os_error(int err);

}  // namespace qor::process
