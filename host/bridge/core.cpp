/*
 * Settles which copy of the tool the host runs, installing the shipped one when the installed one
 * is older, does not run, or has the same version but other bytes. Core::stable holds its lock
 * during the whole check, so concurrent callers wait and share one cached result, while a failure
 * is not cached and the next call tries again. The check goes from cheap to costly: first the
 * saved stamp against file fingerprints, then a --version run of each copy, then a byte
 * comparison. An install is staged beside the target and probed before it replaces the target.
 * Core::invalidate drops both the cache and the stamp, which forces new probes.
 */
#include "core.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "paths.hpp"
#include "process.hpp"
#include "shell/log.hpp"
#include "stamp.hpp"
#include "utf8.hpp"

namespace qor {
namespace {

using namespace std::chrono_literals;

constexpr auto probe_limit = 10s;
constexpr std::size_t compare_chunk = 8 * 1024;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Owns one descriptor and closes it on every return path. Copying is deleted because two owners
// would close the same number twice.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads up to `want` bytes unless the file ends first; -1 on error.
ssize_t read_full(int fd, char* buf, std::size_t want) {
  std::size_t got = 0;
  while (got < want) {
    // A read may return fewer bytes than asked. Looping until the buffer is full keeps the chunks
    // of two compared files aligned.
    ssize_t n = ::read(fd, buf + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Any doubt (unreadable metadata, a file that cannot be opened or read) counts as different.
bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat sa{}, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  if (sa.st_size != sb.st_size) return false;
  Fd fa(::open(a.c_str(), O_RDONLY | O_CLOEXEC));
  Fd fb(::open(b.c_str(), O_RDONLY | O_CLOEXEC));
  if (fa.fd < 0 || fb.fd < 0) return false;
  char ba[compare_chunk], bb[compare_chunk];
  for (;;) {
    ssize_t na = read_full(fa.fd, ba, sizeof ba);
    ssize_t nb = read_full(fb.fd, bb, sizeof bb);
    // The sizes matched earlier, but a file can change while it is read, so unequal chunk lengths
    // are still checked.
    if (na < 0 || nb < 0 || na != nb) return false;
    if (na == 0) return true;
    if (std::memcmp(ba, bb, static_cast<std::size_t>(na)) != 0) return false;
  }
}

// Close-on-exec throughout: a tool started meanwhile on another thread must not inherit a
// writable descriptor of the staged file, or running the staged copy would fail as busy.
std::expected<void, std::string> copy_private(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto fail = [&](int err) { return std::unexpected("copy to " + to.string() + ": " + std::strerror(err)); };
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return fail(errno);
  // The mode applies only when the file is created; an existing one keeps its permissions, and
  // check sets them explicitly afterwards.
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700));
  if (out.fd < 0) return fail(errno);
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(in.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    if (n == 0) break;
    std::string_view left(buf, static_cast<std::size_t>(n));
    while (!left.empty()) {
      ssize_t w = ::write(out.fd, left.data(), left.size());
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return fail(errno);
      // A write may accept only part of the data, so the rest stays in left for the next round.
      left.remove_prefix(static_cast<std::size_t>(w));
    }
  }
  // Closed by hand because close can report a late write error that the destructor would drop.
  // Clearing out.fd first prevents a second close.
  int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0) return fail(errno);
  return {};
}

std::string no_runnable_text(const std::filesystem::path& stable) {
  return "no runnable qor: the app bundles none (in a development run, build the stand-in tool first: "
         "cmake --build build --target qor_dev places it at build/resources/qor) and " +
         stable.string() + " is missing or broken";
}

}  // namespace

nlohmann::ordered_json to_json(const Stable& s) {
  nlohmann::ordered_json j;
  j["path"] = utf8::lossy(s.path.string());
  j["version"] = s.version;
  j["action"] = s.action == Stable::Action::installed ? "installed" : "kept";
  return j;
}

// For "\nqor v1.2.0\n" the blank line is skipped, the last word is "v1.2.0" and "1.2.0" is parsed.
// The first non-blank line decides: if its last word does not parse, later lines are not tried.
std::optional<semver::Version> version_from_output(std::string_view output) {
  while (!output.empty()) {
    auto lf = output.find('\n');
    std::string_view line = trim(output.substr(0, lf));
    output = lf == std::string_view::npos ? std::string_view{} : output.substr(lf + 1);
    if (line.empty()) continue;
    std::size_t word = line.size();
    while (word > 0 && !is_space(line[word - 1])) --word;
    std::string_view v = line.substr(word);
    while (!v.empty() && v.front() == 'v') v.remove_prefix(1);
    return semver::parse(v);
  }
  return std::nullopt;
}

std::optional<semver::Version> probe(const std::filesystem::path& file) {
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  auto ran = process::run(file, {"--version"}, {}, std::nullopt, probe_limit, [](std::string_view) {});
  // A run without an exit code fails this test too, since an empty optional is unequal to 0.
  if (!ran || ran->code != 0) return std::nullopt;
  return version_from_output(ran->stdout_text);
}

Core::Core(std::filesystem::path home, std::optional<std::filesystem::path> shipped)
    : home_(std::move(home)), shipped_(std::move(shipped)) {}

// Returns a copy, so the caller's result stays valid after invalidate clears the cache.
std::expected<Stable, std::string> Core::stable() {
  std::lock_guard guard(lock_);
  if (cached_) return *cached_;
  auto result = check();
  if (result) {
    cached_ = *result;
    log::event("core.ensure", "ok", to_json(*result));
  } else {
    nlohmann::ordered_json detail;
    detail["error"] = result.error();
    detail["bundled"] = shipped_ ? nlohmann::ordered_json(utf8::lossy(shipped_->string())) : nullptr;
    detail["home"] = utf8::lossy(home_.string());
    log::event("core.ensure", "fail", detail);
  }
  return result;
}

std::expected<Stable, std::string> Core::check() {
  const auto stable = stable_path();
  const auto shipped_fp = shipped_ ? stamp::fingerprint(*shipped_) : std::nullopt;
  const auto saved = stamp::read(home_);
  const auto stable_fp = stamp::fingerprint(stable);
  // A valid stamp answers without starting either copy. The action keeps its default, kept.
  if (saved && stamp::still_valid(*saved, shipped_fp, stable_fp)) return Stable{stable, saved->version};

  const auto shipped_v = shipped_ ? probe(*shipped_) : std::nullopt;
  const auto stable_v = probe(stable);
  // Shipped 1.2.0 over installed 1.1.0 installs, and the reverse keeps the newer installed copy.
  // Equal versions fall through to the byte comparison, which catches a rebuilt tool with an
  // unchanged version.
  bool install = false;
  // Past this point at least one version is present, so the branch that installs nothing can read
  // stable_v.
  if (!shipped_v && !stable_v) return std::unexpected(no_runnable_text(stable));
  if (!shipped_v)
    install = false;
  else if (!stable_v)
    install = true;
  else if (*shipped_v != *stable_v)
    install = *shipped_v > *stable_v;
  else
    install = !same_bytes(*shipped_, stable);

  Stable result{stable, {}, Stable::Action::kept};
  if (install) {
    if (!shipped_) return std::unexpected(std::string("install decided without a bundled qor"));
    if (!stable.has_parent_path()) return std::unexpected(std::string("stable path has no parent"));
    const auto folder = stable.parent_path();
    if (auto made = paths::ensure_private_dir(folder); !made) return std::unexpected(made.error());
    // In the same folder as the target, so the rename stays within one file system. The process id
    // keeps two hosts from writing the same staged file.
    const auto staged = folder / (".staged." + std::to_string(::getpid()) + ".qor");
    auto attempt = [&]() -> std::expected<void, std::string> {
      if (auto copied = copy_private(*shipped_, staged); !copied) return copied;
      if (::chmod(staged.c_str(), 0755) != 0)
        return std::unexpected("chmod " + staged.string() + ": " + std::strerror(errno));
      auto staged_v = probe(staged);
      // Compares optionals: shipped_v is set whenever install is true, so a staged copy that does
      // not run counts as different.
      if (staged_v != shipped_v)
        return std::unexpected("staged copy does not run as " + shipped_v->text() + " (got " +
                               (staged_v ? staged_v->text() : std::string("nothing")) + ")");
      // The rename swaps the file in one step, so another process finds either the old tool or the
      // new one, never a partial copy.
      if (::rename(staged.c_str(), stable.c_str()) != 0)
        return std::unexpected("replace " + stable.string() + ": " + std::strerror(errno));
      return {};
    };
    if (auto done = attempt(); !done) {
      ::unlink(staged.c_str());
      return std::unexpected(done.error());
    }
    result.version = shipped_v->text();
    result.action = Stable::Action::installed;
  } else {
    result.version = stable_v->text();
  }

  // The fingerprint is taken again because an install has changed the file since stable_fp. A
  // failed stamp write is only logged, as the tool itself is usable.
  if (auto fp = stamp::fingerprint(stable)) {
    if (auto written = stamp::write(home_, stamp::Stamp{shipped_fp, *fp, result.version}); !written)
      log::failed("core.stamp", written.error());
  }
  return result;
}

void Core::invalidate(std::string_view reason) {
  {
    std::lock_guard guard(lock_);
    cached_.reset();
  }
  // The stamp has to go as well: with the cache alone cleared, the next check could accept the
  // same file from it without a probe.
  stamp::forget(home_);
  nlohmann::ordered_json detail;
  detail["reason"] = std::string(reason);
  log::event("core.invalidate", "ok", detail);
}

}  // namespace qor
