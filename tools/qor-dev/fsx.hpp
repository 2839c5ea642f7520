#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qor::dev::fsx {

namespace fs = std::filesystem;

std::expected<std::string, std::string> read(const fs::path& p);
// Writes through a temporary file in the same folder and renames it over the target, so
// a reader never sees half a file and a crash never leaves one behind. Creates parents.
std::expected<void, std::string> write_atomic(const fs::path& p, std::string_view bytes, unsigned mode = 0644);
std::expected<void, std::string> ensure_dir(const fs::path& p, unsigned mode = 0755);
bool is_file(const fs::path& p);
bool is_dir(const fs::path& p);
std::optional<unsigned> mode_of(const fs::path& p);
void remove_file(const fs::path& p);   // errors ignored
void remove_tree(const fs::path& p);   // errors ignored

}  // namespace qor::dev::fsx
