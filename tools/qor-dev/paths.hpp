#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace qor::dev {

namespace fs = std::filesystem;

// Every file the stand-in touches lives below the tool home.
struct Paths {
  fs::path home;         // QOR_HOME, else ~/.qor
  fs::path world;        // home/devworld: the stand-in's own state
  fs::path lock;         // home/devworld.lock (outside world so a reset can remove world)
  fs::path state;        // world/state.json
  fs::path sandbox;      // world/home: the agents' home folder
  fs::path projects;     // world/projects
  fs::path apps;         // world/Applications
  fs::path backups;      // world/backups
  fs::path downloads;    // world/downloads
  fs::path routes;       // world/routes.json (custom routes with their keys, 0600)
  fs::path opened;       // world/opened.log: what `desktop open` would have started
  fs::path faults;       // world/faults.json: optional fault switches
  fs::path setup;        // home/setup: files the connections own
  fs::path cache;        // home/cache
  fs::path overview;     // home/cache/desktop-overview.json
  fs::path credentials;  // home/credentials.json
  fs::path recents;      // home/recents.json

  // Where a sandbox path written with "~/" in the world data lies.
  fs::path in_sandbox(const std::string& rel) const;
};

std::expected<Paths, std::string> resolve_paths();

}  // namespace qor::dev
