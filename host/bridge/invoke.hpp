#pragma once
// The two tool commands of the page: qor and qor_stream.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core.hpp"
#include "process.hpp"

namespace qor::invoke {

// Arguments after the bridge's type check.
struct Call {
  std::vector<std::string> args;
  std::optional<std::string> stdin_text;
  std::optional<std::string> lang;
  std::optional<std::uint64_t> timeout_ms;
};

// Sends one qor://line payload to every window.
using LineSink = std::function<void(const nlohmann::ordered_json& line)>;

// The permitted (first argument, subcommand) pairs; an empty subcommand allows only flags after it.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 23> table{{
    {"desktop", "overview"},  {"desktop", "connect"},         {"desktop", "disconnect"}, {"desktop", "preview"},
    {"desktop", "config"},    {"desktop", "set"},             {"desktop", "install"},    {"desktop", "prepare"},
    {"desktop", "uninstall"}, {"desktop", "open"},            {"desktop", "sessions"},   {"desktop", "delete-sessions"},
    {"desktop", "doctor"},    {"desktop", "models"},          {"desktop", "speedtest"},  {"desktop", "versions"},
    {"route", ""},            {"route", "add"},               {"route", "remove"},       {"route", "models"},
    {"route", "default"},     {"login", ""},                  {"logout", ""},
}};

inline constexpr std::size_t stderr_keep = 2'000;

// Far beyond any real answer (the largest overview is a few MB): more means a runaway tool.
inline constexpr std::size_t output_max = 32u << 20;
// A streamed run's lines reach the page as they come; its answer keeps only this much output.
inline constexpr std::size_t stream_output_tail = 1u << 20;
// Every stream stops after this much silence.
inline constexpr std::chrono::seconds stream_stall{600};
// Bounds on arguments, well inside what the system accepts for a program's argument list.
inline constexpr std::size_t longest_argument = 32u << 10;
inline constexpr std::size_t longest_arguments = 512u << 10;

struct CallError {
  enum class Kind { unavailable, rejected, spawn, timeout, stalled, overflow };
  Kind kind = Kind::spawn;
  std::string detail;         // unavailable, rejected, spawn
  std::uint64_t seconds = 0;  // timeout, stalled
  std::uint64_t bytes = 0;    // overflow: the output limit that was passed

  // {"kind", then "detail", "seconds" or "bytes"}.
  nlohmann::ordered_json json() const;
  // The compact text that the page receives as the error value.
  std::string text() const { return json().dump(); }
};

// The two destructive desktop subcommands may only come from the main window.
std::expected<void, std::string> permitted(std::string_view window, const std::vector<std::string>& args);
// The argument table, with the exact refusal texts, and the bounds on argument length.
std::expected<void, std::string> validate(const std::vector<std::string>& args);
// The extra environment for `lang`: none without it, QOR_LANG for "zh" or "en", a refusal otherwise.
std::expected<process::Env, std::string> language(const std::optional<std::string>& lang);

process::Limits limits_for_qor(std::optional<std::uint64_t> timeout_ms);
process::Limits limits_for_stream(const std::vector<std::string>& args);

// The Outcome as the page sees it: {"code", "stdout", "stderr"}, stderr cut to its last 2,000 scalars.
nlohmann::ordered_json outcome_json(const process::Outcome& outcome);

// One call under explicit limits; `id` is set for a streamed call. qor and qor_stream fix the
// limits and call this.
std::expected<nlohmann::ordered_json, std::string> execute(Core& core, std::string_view window, const Call& call,
                                                           const std::optional<std::string>& id, const LineSink& sink,
                                                           const process::Limits& limits);

// Blocking (run on the pool). Answer: the Outcome; error: the CallError as compact JSON text.
std::expected<nlohmann::ordered_json, std::string> qor(Core& core, std::string_view window, const Call& call);
std::expected<nlohmann::ordered_json, std::string> qor_stream(Core& core, std::string_view window, const Call& call,
                                                              const std::string& id, const LineSink& sink);

}  // namespace qor::invoke
