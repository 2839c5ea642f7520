#include "os.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qor::os {
namespace {

bool set(const Env& env, std::string_view name) {
  auto v = env(name);
  return v && v->find_first_not_of(" \t") != std::string::npos;
}

}  // namespace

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
  bool wayland = (session && *session == "wayland") || set(env, "WAYLAND_DISPLAY");
  if (!wayland) return std::nullopt;
  if (!set(env, "DISPLAY")) return std::nullopt;
  return "xcb";
}

void release_free_memory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace qor::os
