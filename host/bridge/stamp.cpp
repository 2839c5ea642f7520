/*
 * Saves and reloads a small JSON record of file fingerprints and a version, and decides whether it
 * still matches the files on disk. fingerprint reduces a file to its size and modification time
 * without reading the content. write and read go through to_json and from_json, which must agree
 * on the keys. Any flaw in a stored record makes read return nothing, the same as having no
 * record.
 */
#include "stamp.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace qor::stamp {
namespace {

nlohmann::ordered_json fp_json(const Fingerprint& f) {
  nlohmann::ordered_json j;
  j["size"] = f.size;
  j["modified"] = f.modified;
  return j;
}

std::optional<Fingerprint> fp_from(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  auto size = j.find("size");
  auto modified = j.find("modified");
  // The unsigned test turns away negative and fractional numbers as well as other types, so the
  // conversions below cannot change a value.
  if (size == j.end() || modified == j.end() || !size->is_number_unsigned() || !modified->is_number_unsigned())
    return std::nullopt;
  return Fingerprint{size->get<std::uint64_t>(), modified->get<std::uint64_t>()};
}

}  // namespace

std::optional<Fingerprint> fingerprint(const std::filesystem::path& file) {
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
#ifdef __APPLE__
  const struct timespec mt = st.st_mtimespec;
#else
  const struct timespec mt = st.st_mtim;
#endif
  // A time at or before the epoch gives no fingerprint at all, so such a file can never match a
  // stamp.
  if (mt.tv_sec < 0 || (mt.tv_sec == 0 && mt.tv_nsec == 0)) return std::nullopt;
  const auto secs = static_cast<std::uint64_t>(mt.tv_sec);
  const auto nanos = static_cast<std::uint64_t>(mt.tv_nsec);
  constexpr std::uint64_t billion = 1'000'000'000;
  // Keeps the sum below within 64 bits. For example, 2 seconds and 5 nanoseconds become
  // 2000000005.
  if (secs > (UINT64_MAX - nanos) / billion) return std::nullopt;
  return Fingerprint{static_cast<std::uint64_t>(st.st_size), secs * billion + nanos};
}

std::filesystem::path location(const std::filesystem::path& home) { return home / "app" / "qor.stamp"; }

nlohmann::ordered_json to_json(const Stamp& s) {
  nlohmann::ordered_json j;
  // A missing shipped copy is written as null instead of being left out, because from_json refuses
  // a stamp without the key.
  j["bundled"] = s.bundled ? fp_json(*s.bundled) : nlohmann::ordered_json(nullptr);
  j["installed"] = fp_json(s.installed);
  j["version"] = s.version;
  return j;
}

std::optional<Stamp> from_json(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  auto bundled = j.find("bundled");
  auto installed = j.find("installed");
  auto version = j.find("version");
  if (bundled == j.end() || installed == j.end() || version == j.end() || !version->is_string()) return std::nullopt;
  Stamp s;
  // Null means no shipped copy, but a malformed fingerprint spoils the whole stamp; treating it as
  // absent would let it match a missing copy.
  if (!bundled->is_null()) {
    s.bundled = fp_from(*bundled);
    if (!s.bundled) return std::nullopt;
  }
  auto inst = fp_from(*installed);
  if (!inst) return std::nullopt;
  s.installed = *inst;
  s.version = version->get<std::string>();
  return s;
}

std::optional<Stamp> read(const std::filesystem::path& home) {
  std::ifstream in(location(home), std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  // With exceptions turned off, bad JSON comes back as a discarded value, which is tested next.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return from_json(j);
}

std::expected<void, std::string> write(const std::filesystem::path& home, const Stamp& stamp) {
  const auto target = location(home);
  // Written beside the target and renamed over it, so a reader never sees half a stamp.
  auto temp = target;
  // The process id keeps two running programs from writing to the same temporary file.
  temp += ".tmp." + std::to_string(::getpid());
  const std::string text = to_json(stamp).dump();
  // Takes the error number as an argument because unlink may overwrite errno before the message is
  // built.
  auto fail = [&](const char* step, int err) {
    ::unlink(temp.c_str());
    return std::unexpected(std::string(step) + " " + target.string() + ": " + std::strerror(err));
  };
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected("write " + target.string() + ": " + std::strerror(errno));
  std::string_view left(text);
  while (!left.empty()) {
    ssize_t n = ::write(fd, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before close, which can set errno itself.
      int err = errno;
      ::close(fd);
      return fail("write", err);
    }
    // write may accept only part of the text; the loop goes on with the rest.
    left.remove_prefix(static_cast<std::size_t>(n));
  }
  // close can report a late write error, so it has to succeed before the rename replaces the old
  // stamp.
  if (::close(fd) != 0) return fail("write", errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail("write", errno);
  return {};
}

void forget(const std::filesystem::path& home) {
  // With an error_code, remove does not throw on a file system error, and the outcome is ignored.
  std::error_code ec;
  std::filesystem::remove(location(home), ec);
}

bool still_valid(const Stamp& stamp, const std::optional<Fingerprint>& shipped,
                 const std::optional<Fingerprint>& stable) {
  // The installed copy must exist and match. The shipped copy may be absent on both sides, but one
  // that has appeared or vanished since makes the stamp stale.
  return stable && *stable == stamp.installed && stamp.bundled == shipped;
}

}  // namespace qor::stamp
