#pragma once
// Installing a new program file: written beside the installed one, then renamed over it, so the
// installed program is either the old file or the whole new one, never a mixture.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qor::replace {

// Refuses a program that this user may not replace (one the system's package manager installed).
std::expected<void, std::string> replaceable(const std::filesystem::path& installed);

// A new file being written next to the installed program; removed unless committed.
class Staged {
 public:
  static std::expected<Staged, std::string> create(const std::filesystem::path& installed);
  Staged(Staged&& other) noexcept;
  Staged& operator=(Staged&&) = delete;
  Staged(const Staged&) = delete;
  ~Staged();

  std::expected<void, std::string> write(std::string_view bytes);
  // Flushes and closes the file (it can then be read back for checking).
  std::expected<void, std::string> finish();
  // Puts the finished file in place of the installed program with the installed program's mode.
  std::expected<void, std::string> commit();
  void discard();

  const std::filesystem::path& path() const { return path_; }
  std::uint64_t size() const { return size_; }

 private:
  Staged(std::filesystem::path installed, std::filesystem::path path, int fd);
  std::filesystem::path installed_;
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  bool done_ = false;
};

}  // namespace qor::replace
