#pragma once
// One compact JSON object per line, to stderr and (after init) to logs/desktop.log.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qor::log {

inline constexpr std::uint64_t rotate_at = 524'288;
// Earlier files kept beside the log: desktop.log.1 (the newest) to desktop.log.3.
inline constexpr int generations = 3;
// One event's line is cut to about this size; its longest texts go first.
inline constexpr std::size_t longest_line = 16'384;
inline constexpr std::size_t longest_text = 2'000;
// Appended to whatever was cut.
inline constexpr std::string_view cut_mark = "\u2026[cut]";
inline constexpr std::uint64_t window_ms = 60'000;
inline constexpr int lines_per_window = 30;
inline constexpr std::size_t longest_what = 120;
inline constexpr std::size_t longest_detail = 4'000;

// Fixes the log file once; later calls do nothing.
void init(const std::filesystem::path& home);
// The log file, empty before init.
std::filesystem::path file();
// An earlier log file: 1 is the newest.
std::filesystem::path generation(int n);

std::uint64_t now_ms();

// The text of one line; a detail too large for one line is cut, with the cut marked.
std::string line(std::string_view who, std::string_view what, std::uint64_t when, std::string_view result,
                 const nlohmann::ordered_json& detail);
void emit(std::string_view text);

void event(std::string_view what, std::string_view result, const nlohmann::ordered_json& detail);
// Same line as event, but to stderr only: routine successful reads must not fill the file.
void passing(std::string_view what, std::string_view result, const nlohmann::ordered_json& detail);
void failed(std::string_view what, std::string_view error);
void report(std::string_view what, const std::expected<void, std::string>& outcome);

// A line from the page: rate-limited and size-limited. `now` is injectable for tests.
void log_event(std::string_view what, const nlohmann::json& detail);
void log_event_at(std::uint64_t now, std::string_view what, const nlohmann::json& detail);
// Tests only: forget the rate window.
void reset_window_for_tests();

// Keeps the first `n` Unicode scalar values of valid UTF-8 text.
std::string first_scalars(std::string_view text, std::size_t n);
std::size_t scalar_count(std::string_view text);

}  // namespace qor::log
