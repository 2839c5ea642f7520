#pragma once
// The tool home, the shipped copy and the cached result of the tool check.
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qor {

struct Stable {
  enum class Action { installed, kept };
  std::filesystem::path path;
  std::string version;
  Action action = Action::kept;
};

class Core {
 public:
  Core(std::filesystem::path home, std::optional<std::filesystem::path> shipped);

  const std::filesystem::path& home() const { return home_; }
  const std::optional<std::filesystem::path>& shipped() const { return shipped_; }

  // Blocking: may probe and install the tool. Call on the blocking pool.
  std::expected<Stable, std::string> stable();
  void invalidate(std::string_view reason);

 private:
  std::filesystem::path home_;
  std::optional<std::filesystem::path> shipped_;
  std::mutex lock_;
  std::optional<Stable> cached_;
};

}  // namespace qor
