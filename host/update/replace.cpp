/*
 * Replaces the installed program through a temporary file in the same folder. A Staged object owns
 * that file and its descriptor: create makes it, write appends to it, and commit closes it and
 * renames it over the installed program. Until the rename succeeds the installed file is
 * untouched, and destroying the object removes the temporary file.
 */
#include "replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qor::replace {
namespace {

std::string error_text(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string package_manager_text(const std::filesystem::path& installed) {
  return "QOR at " + installed.string() +
         " was installed by the system's package manager and cannot update itself; update it through the package "
         "manager";
}

}  // namespace

std::expected<void, std::string> replaceable(const std::filesystem::path& installed) {
  struct stat st{};
  if (::stat(installed.c_str(), &st) != 0) return std::unexpected(error_text("cannot find the installed program"));
  if (!S_ISREG(st.st_mode)) return std::unexpected("the installed program is not a regular file: " + installed.string());
  // A package-managed program belongs to another user (root) or sits where this user cannot write.
  const auto folder = installed.parent_path();
  // Write access to the folder matters as much as to the program, because creating the temporary
  // file and renaming it both change the folder's entries.
  if (st.st_uid != ::geteuid() || ::access(installed.c_str(), W_OK) != 0 || ::access(folder.c_str(), W_OK | X_OK) != 0)
    return std::unexpected(package_manager_text(installed));
  return {};
}

Staged::Staged(std::filesystem::path installed, std::filesystem::path path, int fd)
    : installed_(std::move(installed)), path_(std::move(path)), fd_(fd) {}

Staged::Staged(Staged&& other) noexcept
    : installed_(std::move(other.installed_)), path_(std::move(other.path_)), fd_(other.fd_), size_(other.size_),
      done_(other.done_) {
  // The moved-from object must give up both the descriptor and the file, or its destructor would
  // close and delete what this object now owns.
  other.fd_ = -1;
  other.done_ = true;
}

Staged::~Staged() { discard(); }

std::expected<Staged, std::string> Staged::create(const std::filesystem::path& installed) {
  // Same folder, so the final rename stays on one file system and is atomic.
  std::string pattern = (installed.parent_path() / ("." + installed.filename().string() + ".update-XXXXXX")).string();
  // mkostemp fills in the X characters in place, so `pattern` holds the real path afterwards:
  // /opt/app gives something like /opt/.app.update-a1B2c3. O_CLOEXEC keeps the descriptor out of
  // programs started meanwhile.
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(error_text("cannot write beside " + installed.string()));
  return Staged(installed, pattern, fd);
}

std::expected<void, std::string> Staged::write(std::string_view bytes) {
  if (fd_ < 0) return std::unexpected("the update file is closed");
  // One write call may take fewer bytes than offered, so the loop continues with the remainder.
  // After an error, the bytes already written stay in the file and in size_.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      // A signal interrupted the call before it wrote anything, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return std::unexpected(error_text("cannot write the update"));
    }
    bytes.remove_prefix(std::size_t(n));
    size_ += std::uint64_t(n);
  }
  return {};
}

std::expected<void, std::string> Staged::finish() {
  if (fd_ < 0) return {};
  int fd = fd_;
  // Cleared before the descriptor is closed, so a later discard cannot close a number that may by
  // then belong to another file.
  fd_ = -1;
  // The contents must reach the disk before the rename, or a crash could leave the program's name
  // on incomplete data.
  if (::fsync(fd) != 0) {
    ::close(fd);
    return std::unexpected(error_text("cannot save the update"));
  }
  if (::close(fd) != 0) return std::unexpected(error_text("cannot save the update"));
  return {};
}

std::expected<void, std::string> Staged::commit() {
  // Also true for an object that was committed, discarded or moved from.
  if (done_) return std::unexpected("the update file is gone");
  if (auto ok = finish(); !ok) return ok;
  struct stat st{};
  mode_t mode = 0755;
  // mkostemp creates the file for its owner alone and not executable, so the installed program's
  // permission bits are carried over, with 0755 if it cannot be examined.
  if (::stat(installed_.c_str(), &st) == 0) mode = st.st_mode & 07777;
  if (::chmod(path_.c_str(), mode) != 0) return std::unexpected(error_text("cannot make the update runnable"));
  if (::rename(path_.c_str(), installed_.c_str()) != 0)
    return std::unexpected(error_text("cannot put the update in place of " + installed_.string()));
  // The temporary name no longer exists, so discard must not try to unlink it.
  done_ = true;
  // The rename itself must survive a crash.
  int dir = ::open(installed_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure here is not reported, since the new program is already in place.
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

// Can be called repeatedly: each resource is marked as released, so a second call, or the
// destructor after it, does nothing.
void Staged::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!done_) {
    ::unlink(path_.c_str());
    done_ = true;
  }
}

}  // namespace qor::replace
