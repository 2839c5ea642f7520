#pragma once
// The tool home, the shipped copy and the cached result of the tool check.
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "semver.hpp"

namespace qor {

struct Stable {
  enum class Action { installed, kept };
  std::filesystem::path path;
  std::string version;
  Action action = Action::kept;
};

// {"path", "version", "action"} in that order, the action in lower case.
nlohmann::ordered_json to_json(const Stable& stable);

// The version that the tool at `file` reports for --version, or nothing when it does not run,
// fails, hangs past ten seconds or prints no version.
std::optional<semver::Version> probe(const std::filesystem::path& file);

// The version out of --version output: the last word of the first non-blank line, leading "v"s removed.
std::optional<semver::Version> version_from_output(std::string_view output);

class Core {
 public:
  Core(std::filesystem::path home, std::optional<std::filesystem::path> shipped);

  const std::filesystem::path& home() const { return home_; }
  const std::optional<std::filesystem::path>& shipped() const { return shipped_; }

  // Blocking: may probe and install the tool. Call on the blocking pool.
  std::expected<Stable, std::string> stable();
  void invalidate(std::string_view reason);

  std::filesystem::path stable_path() const { return home_ / "app" / "qor"; }

 private:
  std::filesystem::path home_;
  std::optional<std::filesystem::path> shipped_;
  std::mutex lock_;
  std::optional<Stable> cached_;

  std::expected<Stable, std::string> check();
};

}  // namespace qor
