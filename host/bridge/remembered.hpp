#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qor::remembered {

inline constexpr std::uint64_t size_limit = 4'194'304;

// <home>/cache/desktop-overview.json, written by the tool; this program only reads it.
std::filesystem::path location(const std::filesystem::path& home);

// The tool's saved overview text, or nothing for every problem. Blocking.
std::optional<std::string> overview(const std::filesystem::path& home);

}  // namespace qor::remembered
