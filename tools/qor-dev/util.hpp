#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::dev::util {

std::int64_t now_ms();
// Sleeps `ms` multiplied by QOR_DEV_DELAY_SCALE (1 when unset), so tests can run the
// world's realistic pacing at any speed.
void pause(double ms);
double delay_scale();

std::optional<std::string> env(const char* name);  // unset or empty: nothing
bool env_flag(const char* name);                     // "1", "true", "yes", "on"

std::string trim(std::string_view s);
std::vector<std::string> split(std::string_view s, char sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
std::string lower(std::string_view s);
bool contains(std::string_view hay, std::string_view needle);

std::string fnv_hex(std::string_view bytes);
// Stable pseudo-random value in [0, 1) for a text, so measured figures look varied but
// repeat from run to run.
double unit_hash(std::string_view text);

std::string iso_time(std::int64_t ms);  // UTC, e.g. 2025-01-31T09:30:00Z
std::string slug(std::string_view s);

}  // namespace qor::dev::util

namespace qor::dev::util {
// Dotted numeric versions compared part by part ("0.10.0" is newer than "0.9.1"); a
// pre-release is older than the same version without one.
bool version_newer(std::string_view a, std::string_view b);
}
