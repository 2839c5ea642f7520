#pragma once
// The stamp file app/qor.stamp: what the last full tool check saw, so that the next start
// can skip the version probes when neither copy of the tool has changed.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace qor::stamp {

struct Fingerprint {
  std::uint64_t size = 0;
  std::uint64_t modified = 0;  // nanoseconds since the Unix epoch
  friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

struct Stamp {
  std::optional<Fingerprint> bundled;  // absent when there was no shipped copy
  Fingerprint installed;
  std::string version;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

// Only for a regular file (links followed) modified after the epoch.
std::optional<Fingerprint> fingerprint(const std::filesystem::path& file);

std::filesystem::path location(const std::filesystem::path& home);
// Nothing when the file is missing, unreadable or not a stamp.
std::optional<Stamp> read(const std::filesystem::path& home);
// Replaces the whole file.
std::expected<void, std::string> write(const std::filesystem::path& home, const Stamp& stamp);
void forget(const std::filesystem::path& home);

// True when the stamp still describes both copies, so its version can be used without probing.
bool still_valid(const Stamp& stamp, const std::optional<Fingerprint>& shipped,
                 const std::optional<Fingerprint>& stable);

nlohmann::ordered_json to_json(const Stamp& stamp);
std::optional<Stamp> from_json(const nlohmann::json& j);

}  // namespace qor::stamp
