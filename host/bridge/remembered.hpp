#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace qor::remembered {

// The tool's saved overview text, or nothing for every problem. Blocking.
std::optional<std::string> overview(const std::filesystem::path& home);

}  // namespace qor::remembered
