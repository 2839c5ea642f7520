/*
 * Answers platform questions, chooses how Qt should draw and on which backend, and returns unused
 * memory to the system. The choices take the platform and an environment reader as arguments, so
 * they depend on nothing but their inputs.
 */
#include "os.hpp"

#include "engine_flags.hpp"

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#endif

namespace qor::os {
namespace {

// A variable holding only spaces or tabs counts as unset.
bool set(const Env& env, std::string_view name) {
  auto v = env(name);
  return v && v->find_first_not_of(" \t") != std::string::npos;
}

}  // namespace

std::optional<std::string> process_env(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  return v ? std::optional<std::string>(v) : std::nullopt;
}

std::string_view name(Platform p) {
  switch (p) {
    case Platform::macos: return "macos";
    case Platform::windows: return "windows";
    case Platform::linux: return "linux";
  }
  return "linux";
}

bool global_menu_bar(Platform p) { return p == Platform::macos; }

bool hides_applications(Platform p) { return p == Platform::macos; }

std::optional<std::string> window_backend(Platform p, const Env& env) {
  if (p != Platform::linux) return std::nullopt;
  if (set(env, "QT_QPA_PLATFORM")) return std::nullopt;
  auto session = env("XDG_SESSION_TYPE");
  // Either sign is enough: WAYLAND_DISPLAY counts even when the session type says something else.
  bool wayland = (session && *session == "wayland") || set(env, "WAYLAND_DISPLAY");
  if (!wayland) return std::nullopt;
  if (!set(env, "DISPLAY")) return std::nullopt;
  return "xcb";
}

bool software_drawing(Platform p, const Env& env, bool graphics_device) {
  if (p != Platform::linux) return false;
  // Checked first, so a user's choice wins even without a graphics device.
  for (const char* chosen : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"})
    if (set(env, chosen)) return false;
  if (!graphics_device) return true;
  const auto flags = engine_flags::split(env("QTWEBENGINE_CHROMIUM_FLAGS").value_or(""));
  // Compares whole flags, so a longer flag that merely begins with "--disable-gpu" does not match.
  return std::find(flags.begin(), flags.end(), "--disable-gpu") != flags.end();
}

bool graphics_device() {
#if defined(__linux__)
  std::error_code error;
  // The error code forms do not throw: a missing or unreadable directory ends the loop and counts
  // as no device.
  for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("renderD") || name.starts_with("card")) return true;
  }
  return false;
#else
  return true;
#endif
}

void release_free_memory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

void keep_heaps_trimmed() {
#if defined(__GLIBC__)
  // Setting either size stops the allocator from raising both; the trim size is its default.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 128 << 10);
#endif
}

// Meant for unmodified file data only: on Linux, private changes in the released pages are lost
// and anonymous memory reads back as zeros.
void release_read_pages(const void* data, std::size_t size) {
#if defined(__unix__) || defined(__APPLE__)
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // The start rounds up and the end rounds down. With 4,096-byte pages, 10,000 bytes from address
  // 5,000 give 8,192 to 12,288, one page.
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t end = (begin + size) / page * page;
  // A range without a whole page leaves end at or below first, and the unsigned difference would
  // wrap.
  if (data == nullptr || end <= first) return;
  // A hint only: a failure leaves the pages where they are.
  ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace qor::os
