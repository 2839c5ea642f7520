/*
 * Runs one tool command for a window and turns the result into JSON, or into an error text that is
 * JSON too. Both qor and qor_stream choose their limits and go through execute, which turns
 * exceptions into errors around attempt. There the window, arguments and language are checked
 * before Core::stable, so a refused call never probes or installs the tool. A streamed call also
 * hands each output line to the sink while the tool runs. Each run that gets as far as
 * process::run is logged with its duration and outcome, and a failed start invalidates the cached
 * tool check.
 */
#include "invoke.hpp"

#include <algorithm>
#include <exception>

#include "shell/log.hpp"
#include "shell/names.hpp"
#include "utf8.hpp"

namespace qor::invoke {
namespace {

using namespace std::chrono_literals;
using Kind = CallError::Kind;

constexpr std::string_view kind_name(Kind k) {
  switch (k) {
    case Kind::unavailable: return "unavailable";
    case Kind::rejected: return "rejected";
    case Kind::spawn: return "spawn";
    case Kind::timeout: return "timeout";
    case Kind::stalled: return "stalled";
    case Kind::overflow: return "overflow";
  }
  // Reached only by a value outside the enumerators; it gives the function a result on every path.
  return "spawn";
}

CallError refusal(Kind kind, std::string detail) { return CallError{kind, std::move(detail), 0, 0}; }

// Fewer than two arguments never match, so callers need no length check of their own.
bool begins_with(const std::vector<std::string>& args, std::string_view first,
                 std::initializer_list<std::string_view> seconds) {
  if (args.size() < 2 || args[0] != first) return false;
  return std::find(seconds.begin(), seconds.end(), args[1]) != seconds.end();
}

// Successful reads are routine: they go to the console only, not into the log file.
bool is_read(const std::vector<std::string>& args) {
  return begins_with(args, "desktop", {"overview", "sessions", "versions", "preview", "models", "config"});
}

// Rounds towards zero: 1.5 seconds is reported as 1.
std::uint64_t whole_seconds(process::Duration d) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

std::expected<nlohmann::ordered_json, std::string> attempt(Core& core, std::string_view window, const Call& call,
                                                           const std::optional<std::string>& id, const LineSink& sink,
                                                           const process::Limits& limits) {
  if (auto ok = permitted(window, call.args); !ok) return std::unexpected(refusal(Kind::rejected, ok.error()).text());
  if (auto ok = validate(call.args); !ok) return std::unexpected(refusal(Kind::rejected, ok.error()).text());
  auto env = language(call.lang);
  if (!env) return std::unexpected(refusal(Kind::rejected, env.error()).text());
  auto tool = core.stable();
  if (!tool) return std::unexpected(refusal(Kind::unavailable, tool.error()).text());

  // Started after core.stable, so the logged time leaves out any probe or install.
  const auto started = std::chrono::steady_clock::now();
  process::LineSink on_line;
  nlohmann::ordered_json payload;
  // Without an id on_line stays empty and no lines are forwarded.
  if (id) {
    payload["id"] = *id;
    payload["line"] = "";
    on_line = [&](std::string_view text) {
      // One payload is reused for the whole run and its text overwritten per line. A sink that
      // keeps a line after returning must copy it.
      payload["line"].get_ref<std::string&>().assign(text);
      try {
        if (sink) sink(payload);
      } catch (const std::exception& e) {
        // A failed send loses that one line; the exception ends here instead of unwinding through
        // process::run.
        log::failed("qor.stream.emit", e.what());
      }
    };
  }
  auto ran = process::run(tool->path, call.args, *env, call.stdin_text, limits, on_line);

  std::expected<nlohmann::ordered_json, CallError> mapped;
  if (ran) {
    mapped = outcome_json(*ran);
  } else {
    switch (ran.error().kind) {
      // The file may have been removed or damaged since the check, so the next call examines it
      // again instead of using the cached result.
      case process::RunError::Kind::spawn:
        // A host on its way out refuses new runs; the tool is not to blame.
        if (!process::ending()) core.invalidate(ran.error().message);
        mapped = std::unexpected(refusal(Kind::spawn, ran.error().message));
        break;
      case process::RunError::Kind::timeout:
        mapped = std::unexpected(CallError{Kind::timeout, {}, whole_seconds(limits.total), 0});
        break;
      case process::RunError::Kind::stalled:
        // Without a stall limit the total is reported in its place.
        mapped = std::unexpected(CallError{Kind::stalled, {}, whole_seconds(limits.stall.value_or(limits.total)), 0});
        break;
      case process::RunError::Kind::overflow:
        // Carries the limit that applied, not the number of bytes the tool produced.
        mapped = std::unexpected(CallError{Kind::overflow, {}, 0, limits.output_max.value_or(0)});
        break;
    }
  }

  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  nlohmann::ordered_json detail;
  detail["operation"] = call.args;
  detail["language"] = call.lang ? nlohmann::ordered_json(*call.lang) : nullptr;
  detail["milliseconds"] = static_cast<std::uint64_t>(elapsed.count());
  detail["code"] = ran && ran->code ? nlohmann::ordered_json(*ran->code) : nullptr;
  detail["signal"] = ran && ran->signal ? nlohmann::ordered_json(*ran->signal) : nullptr;
  detail["error"] = mapped ? nullptr : mapped.error().json();
  // A tool killed by a signal did not finish its work, whatever it printed.
  if (!mapped || (ran && ran->signal))
    log::event("qor.call", "fail", detail);
  else if (ran->code == 0 && is_read(call.args))
    log::passing("qor.call", "ok", detail);
  else
    log::event("qor.call", "ok", detail);

  // Only a run that gave no outcome becomes an error. A nonzero exit code, or a signal with a null
  // code, still reaches the caller as an answer.
  if (!mapped) return std::unexpected(mapped.error().text());
  return std::move(*mapped);
}

}  // namespace

nlohmann::ordered_json CallError::json() const {
  nlohmann::ordered_json j;
  j["kind"] = std::string(kind_name(kind));
  if (kind == Kind::timeout || kind == Kind::stalled)
    j["seconds"] = seconds;
  else if (kind == Kind::overflow)
    j["bytes"] = bytes;
  else
    j["detail"] = detail;
  return j;
}

std::expected<void, std::string> permitted(std::string_view window, const std::vector<std::string>& args) {
  // Looks at these two subcommands alone; unknown commands pass here and are refused by validate.
  if (begins_with(args, "desktop", {"uninstall", "delete-sessions"}) && window != names::get().windows.main)
    return std::unexpected("command not allowed from window " + std::string(window));
  return {};
}

std::expected<void, std::string> validate(const std::vector<std::string>& args) {
  if (args.empty()) return std::unexpected(std::string("no command"));
  const std::string& first = args[0];
  std::string_view sub;
  // A flag or an empty string is not taken as a subcommand. {"route", "-x"} therefore matches the
  // row with an empty subcommand, while {"desktop"} alone matches no row and is refused.
  if (args.size() > 1 && !args[1].empty() && args[1][0] != '-') sub = args[1];
  const bool listed = std::any_of(table.begin(), table.end(), [&](const auto& row) {
    return row.first == first && row.second == sub;
  });
  if (!listed) return std::unexpected("command not allowed: " + first + " " + std::string(sub));
  if (sub.empty()) {
    // With no subcommand, everything after the first argument must begin with a dash: {"login",
    // "-x", "y"} is refused because of "y".
    for (std::size_t i = 1; i < args.size(); ++i)
      if (args[i].empty() || args[i][0] != '-') return std::unexpected("unexpected argument after " + first);
  }
  // Program arguments are C strings, so the tool would see the text cut off at the NUL.
  for (const auto& a : args)
    if (a.find('\0') != std::string::npos) return std::unexpected(std::string("argument contains NUL"));
  // Refused here rather than failing at the start, where it would look like a broken tool.
  std::size_t total = 0;
  for (const auto& a : args) {
    if (a.size() > longest_argument)
      return std::unexpected("argument too long: " + std::to_string(a.size()) + " bytes, at most " +
                             std::to_string(longest_argument));
    // The extra byte is the terminator each argument needs. Sixteen arguments of 32,768 bytes each
    // pass the single limit but total 524,304, above the 524,288 allowed together.
    total += a.size() + 1;
  }
  if (total > longest_arguments)
    return std::unexpected("arguments too long: " + std::to_string(total) + " bytes, at most " +
                           std::to_string(longest_arguments));
  return {};
}

std::expected<process::Env, std::string> language(const std::optional<std::string>& lang) {
  if (!lang) return process::Env{};
  if (*lang != "zh" && *lang != "en") return std::unexpected("language not allowed: " + *lang);
  return process::Env{{"QOR_LANG", *lang}};
}

process::Limits limits_for_qor(std::optional<std::uint64_t> timeout_ms) {
  // A request of 200 becomes 1,000 and one of 900,000 becomes 300,000; no value gives 60 seconds.
  process::Duration total = timeout_ms ? process::Duration(std::clamp<std::uint64_t>(*timeout_ms, 1'000, 300'000))
                                       : process::Duration(60s);
  return {std::nullopt, total, output_max, std::nullopt};
}

process::Limits limits_for_stream(const std::vector<std::string>& args) {
  // Six hours for install and prepare, 15 minutes for other commands. The call's own timeout_ms
  // plays no part in a streamed run.
  process::Duration total = begins_with(args, "desktop", {"install", "prepare"}) ? 21'600s : 900s;
  // With no output maximum a long stream is not ended for its size; the tail limit bounds what is
  // kept instead.
  return {stream_stall, total, std::nullopt, stream_output_tail};
}

nlohmann::ordered_json outcome_json(const process::Outcome& o) {
  nlohmann::ordered_json j;
  j["code"] = o.code ? nlohmann::ordered_json(*o.code) : nullptr;
  j["stdout"] = o.stdout_text;
  j["stderr"] = utf8::last_scalars(o.stderr_text, stderr_keep);
  return j;
}

std::expected<nlohmann::ordered_json, std::string> execute(Core& core, std::string_view window, const Call& call,
                                                           const std::optional<std::string>& id, const LineSink& sink,
                                                           const process::Limits& limits) {
  // Callers get exceptions as an ordinary error of kind spawn. The second handler covers thrown
  // values not derived from std::exception.
  try {
    return attempt(core, window, call, id, sink, limits);
  } catch (const std::exception& e) {
    return std::unexpected(refusal(Kind::spawn, e.what()).text());
  } catch (...) {
    return std::unexpected(refusal(Kind::spawn, "the tool call failed").text());
  }
}

std::expected<nlohmann::ordered_json, std::string> qor(Core& core, std::string_view window, const Call& call) {
  return execute(core, window, call, std::nullopt, nullptr, limits_for_qor(call.timeout_ms));
}

std::expected<nlohmann::ordered_json, std::string> qor_stream(Core& core, std::string_view window, const Call& call,
                                                              const std::string& id, const LineSink& sink) {
  return execute(core, window, call, id, sink, limits_for_stream(call.args));
}

}  // namespace qor::invoke
