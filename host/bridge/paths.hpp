#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace qor::paths {

// QOR_HOME when set and not empty, else <user home>/.qor.
std::expected<std::filesystem::path, std::string> qor_home(const std::optional<std::filesystem::path>& user_home);

// Creates the folder and missing parents with mode 0700.
std::expected<void, std::string> ensure_private_dir(const std::filesystem::path& dir);

}  // namespace qor::paths
