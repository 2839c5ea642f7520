/*
 * Chooses the home folder and creates folders level by level, returning failures as text.
 */
#include "paths.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qor::paths {

std::expected<std::filesystem::path, std::string> qor_home(const std::optional<std::filesystem::path>& user_home) {
  const char* env = std::getenv("QOR_HOME");
  if (env != nullptr && *env != '\0') return std::filesystem::path(env);
  if (user_home && !user_home->empty()) return *user_home / ".qor";
  return std::unexpected(std::string("QOR_HOME is not set and the home directory is unknown"));
}

std::expected<void, std::string> ensure_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  // An existing folder is accepted as it is; its mode is not changed.
  if (std::filesystem::is_directory(dir, ec)) return {};
  std::filesystem::path built;
  for (const auto& part : dir) {
    // For /a/b, this tries /, /a and then /a/b.
    built /= part;
    if (std::filesystem::is_directory(built, ec)) continue;
    // EEXIST passes because another process may have just created this level. If a plain file has
    // the name, the next mkdir or the final check fails.
    if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected("create " + dir.string() + ": " + std::strerror(errno));
  }
  if (!std::filesystem::is_directory(dir, ec))
    return std::unexpected("create " + dir.string() + ": " + std::strerror(ENOTDIR));
  return {};
}

}  // namespace qor::paths
