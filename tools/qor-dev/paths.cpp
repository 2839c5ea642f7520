/*
 * Derives the tool's paths from one home folder, so moving QOR_HOME moves them all together.
 * Nothing is created on disk here.
 */
#include "paths.hpp"

#include "util.hpp"

namespace qor::dev {

fs::path Paths::in_sandbox(const std::string& rel) const {
  // "~/x/y" and "x/y" both give sandbox/x/y.
  if (rel.rfind("~/", 0) == 0) return sandbox / rel.substr(2);
  return sandbox / rel;
}

std::expected<Paths, std::string> resolve_paths() {
  Paths p;
  if (auto h = util::env("QOR_HOME")) {
    p.home = fs::path(*h);
  } else if (auto home = util::env("HOME")) {
    p.home = fs::path(*home) / ".qor";
  } else {
    return std::unexpected("QOR_HOME is not set and the home directory is unknown");
  }
  std::error_code ec;
  // A relative home is tied to the current folder now, so a later change of folder cannot move it.
  if (p.home.is_relative()) p.home = fs::absolute(p.home, ec);
  p.home = p.home.lexically_normal();
  // A trailing slash leaves an empty last part; dropping it makes /a/b/ and /a/b the same home.
  if (!p.home.empty() && p.home.filename().empty()) p.home = p.home.parent_path();
  p.world = p.home / "devworld";
  p.lock = p.home / "devworld.lock";
  p.state = p.world / "state.json";
  p.sandbox = p.world / "home";
  p.projects = p.world / "projects";
  p.apps = p.world / "Applications";
  p.backups = p.world / "backups";
  p.downloads = p.world / "downloads";
  p.routes = p.world / "routes.json";
  p.opened = p.world / "opened.log";
  p.faults = p.world / "faults.json";
  p.setup = p.home / "setup";
  p.cache = p.home / "cache";
  p.overview = p.cache / "desktop-overview.json";
  p.credentials = p.home / "credentials.json";
  p.recents = p.home / "recents.json";
  return p;
}

}  // namespace qor::dev
