#pragma once
#include <memory>
#include <optional>
#include <string>

#include "config_file.hpp"
#include "envelope.hpp"
#include "paths.hpp"

namespace qor::dev::connection {

// What a run works on: the paths, the world state (changed in place by connect and
// disconnect; the caller saves it) and the custom routes.
struct Ctx {
  const Paths& paths;
  json& state;
  json routes;
};

// The agent's configuration file as it is on disk now.
struct FileState {
  fs::path path;  // empty when the agent has none
  bool exists = false;
  std::string bytes;
  std::unique_ptr<conf::Document> doc;    // when it parsed
  std::optional<conf::ParseError> error;  // when it did not
};

struct Status {
  std::string connection;               // one of the twelve statuses
  std::optional<std::string> outdated;  // key, login, models or route
  json problem = nullptr;               // why an unreadable file cannot be read
};

// What a connection points at.
struct Target {
  std::string route = "qor";  // "qor" for the gateway, else a custom route id
  std::string base_url;
  std::optional<std::string> key;
  std::string key_source;  // file, env or route
  std::vector<std::string> models;
  long long revision = 0;
  std::string model;
};

fs::path config_path(const Paths& p, const json& spec);
FileState read_file(const Paths& p, const json& spec);
bool installed(const json& agent_state);
Status derive(const Ctx& c, const json& spec, const FileState& f);
// Seed options: "key", "keySource" and "models" stand in for an older sign-in or catalog.
Result<Target> target_for(const Ctx& c, const json& spec, const std::string& route, const json& opts = json::object());
json wanted_value(const Paths& p, const json& spec, const json& write, const Target& t);
bool item_matches(const json& item, const std::optional<json>& in_file);
std::string item_display(const json& item);
std::string value_display(const json& write, const json& value);
std::string unformat_model(const json& spec, const json& value);
fs::path owned_path(const Paths& p, const json& spec, const std::string& name);
json disconnect_notes(const json& spec);

Result<json> connect(Ctx& c, const std::string& id, std::optional<std::string> route, const json& opts = json::object());
Result<json> disconnect(Ctx& c, const std::string& id);

}  // namespace qor::dev::connection
