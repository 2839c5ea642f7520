/*
 * Loads a saved overview file from under the home folder and hands its text back whole or not at
 * all. A missing, oversized, unreadable or non-UTF-8 file gives the same empty result.
 */
#include "remembered.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "utf8.hpp"

namespace qor::remembered {

std::filesystem::path location(const std::filesystem::path& home) {
  return home / "cache" / "desktop-overview.json";
}

std::optional<std::string> overview(const std::filesystem::path& home) {
  const auto file = location(home);
  struct stat st{};
  // Testing for a regular file before open keeps a directory or a pipe out. A file of exactly
  // size_limit bytes passes; one byte more is refused.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<std::uint64_t>(st.st_size) > size_limit)
    return std::nullopt;
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buf[64 * 1024];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal can interrupt read before it delivers anything; that is a retry, not a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    // The file grew after the size check: the limit still holds.
    if (text.size() > size_limit) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  if (!ok || !utf8::valid(text)) return std::nullopt;
  return text;
}

}  // namespace qor::remembered
