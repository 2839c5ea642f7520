/*
 * Keeps the demo world's JSON on disk and supplies the file lock that guards it. load and save go
 * through load_json and save_json, which turn read, parse and write failures into QOR_STATE
 * errors. None of these functions takes the lock itself, so a caller must hold a Lock while it
 * reads or changes the world.
 */
#include "state_store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fsx.hpp"
#include "lang.hpp"

namespace qor::dev::state_store {

std::expected<Lock, std::string> Lock::take(const Paths& p, bool exclusive) {
  if (auto d = fsx::ensure_dir(p.home, 0700); !d) return std::unexpected(d.error());
  // Close-on-exec matters here: a program started meanwhile would otherwise inherit the descriptor
  // and keep the lock held after this process closes it.
  int fd = ::open(p.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected("open " + p.lock.string() + ": " + std::strerror(errno));
  while (::flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
    if (errno == EINTR) continue;
    // Saved first because close may overwrite errno.
    int e = errno;
    ::close(fd);
    return std::unexpected("lock " + p.lock.string() + ": " + std::strerror(e));
  }
  return Lock(fd);
}

// Closing the descriptor releases the lock; a moved-from Lock holds -1 and does nothing.
Lock::~Lock() {
  if (fd_ >= 0) ::close(fd_);
}

bool exists(const Paths& p) { return fsx::is_file(p.state); }

Result<json> load_json(const fs::path& file, json fallback) {
  if (!fsx::is_file(file)) return fallback;
  auto text = fsx::read(file);
  if (!text) return fail("QOR_STATE", text.error());
  json v = json::parse(*text, nullptr, false);
  if (v.is_discarded())
    return fail("QOR_STATE", lang::t("cannot read ", "无法读取 ") + file.string(),
                lang::t("Run `qor dev reset` to start the demo world again.", "运行 `qor dev reset` 重建演示环境。"));
  return v;
}

Result<void> save_json(const fs::path& file, const json& value, unsigned mode) {
  auto w = fsx::write_atomic(file, value.dump(2, ' ', false, json::error_handler_t::replace) + "\n", mode);
  if (!w) return fail("QOR_STATE", w.error());
  return {};
}

Result<json> load(const Paths& p) {
  // The null fallback makes a missing state file fail the object test below.
  auto v = load_json(p.state, json());
  if (!v) return v;
  if (!v->is_object() || !v->contains("agents"))
    return fail("QOR_STATE", lang::t("the demo world is damaged", "演示环境已损坏"),
                lang::t("Run `qor dev reset` to start the demo world again.", "运行 `qor dev reset` 重建演示环境。"));
  return v;
}

Result<void> save(const Paths& p, const json& state) { return save_json(p.state, state, 0600); }

}  // namespace qor::dev::state_store
