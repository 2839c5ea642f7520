/*
 * Wraps POSIX and std::filesystem calls and hands failures back as readable text. A write makes
 * the parent folders with ensure_dir, fills a temporary file and renames it; a read gathers the
 * whole file in memory. Queries and removals swallow their errors, so a path that cannot be
 * examined looks the same as one that is absent.
 */
#include "fsx.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace qor::dev::fsx {

std::expected<std::string, std::string> read(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(p.string() + ": " + std::strerror(errno));
  std::string out;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may change errno, so it is kept before the descriptor is released.
      int e = errno;
      ::close(fd);
      return std::unexpected(p.string() + ": " + std::strerror(e));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

std::expected<void, std::string> ensure_dir(const fs::path& p, unsigned mode) {
  std::error_code ec;
  if (fs::is_directory(p, ec)) return {};
  // Parents come first, by recursion; the comparison ends it at the root, whose parent is itself.
  if (p.has_parent_path() && p.parent_path() != p) {
    auto up = ensure_dir(p.parent_path(), mode);
    if (!up) return up;
  }
  // Another run may create the folder after the check above, so EEXIST counts as success.
  if (::mkdir(p.c_str(), mode) != 0 && errno != EEXIST)
    return std::unexpected("create " + p.string() + ": " + std::strerror(errno));
  return {};
}

std::expected<void, std::string> write_atomic(const fs::path& p, std::string_view bytes, unsigned mode) {
  if (p.has_parent_path()) {
    auto d = ensure_dir(p.parent_path());
    if (!d) return d;
  }
  static std::atomic<unsigned> counter{0};
  fs::path tmp = p;
  // The process id keeps two runs apart and the counter two writes within one run: state.json
  // might go through state.json.tmp.812.0.
  tmp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected("write " + tmp.string() + ": " + std::strerror(errno));
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return std::unexpected("write " + tmp.string() + ": " + std::strerror(e));
    }
    // write may take fewer bytes than offered; the loop goes on from the new offset.
    off += static_cast<size_t>(n);
  }
  // The umask may have narrowed the mode; the caller's mode is what the file must carry.
  ::fchmod(fd, mode);
  ::fsync(fd);
  ::close(fd);
  if (::rename(tmp.c_str(), p.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return std::unexpected("replace " + p.string() + ": " + std::strerror(e));
  }
  return {};
}

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

std::optional<unsigned> mode_of(const fs::path& p) {
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  // Masks off the file type: 0100600 becomes 0600.
  return static_cast<unsigned>(st.st_mode & 07777);
}

void remove_file(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

void remove_tree(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

}  // namespace qor::dev::fsx
