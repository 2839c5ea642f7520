/*
 * Parses the built-in world text once and answers lookups from that single copy. world and agent
 * hand out references into it that last as long as the program, so callers need not copy. The
 * accessors at the end turn a missing key, a wrong type or a non-object into a default instead of
 * an exception.
 */
#include "catalog.hpp"

#include <set>

#include "world_data.hpp"

namespace qor::dev::catalog {

const json& world() {
  static const json w = json::parse(world_data::text);
  return w;
}

const json* agent(std::string_view id) {
  for (const auto& a : world()["agents"])
    if (a["id"] == id) return &a;
  return nullptr;
}

std::string tool_version() { return world()["tool"]["version"].get<std::string>(); }
std::string gateway_host() { return world()["gateway"]["host"].get<std::string>(); }

// An unknown flavour gets the openai address rather than an error.
std::string gateway_url(std::string_view flavour) {
  const auto& g = world()["gateway"];
  if (auto it = g.find(std::string(flavour)); it != g.end()) return it->get<std::string>();
  return g["openai"].get<std::string>();
}

std::vector<std::string> models() { return world()["models"].get<std::vector<std::string>>(); }

std::vector<std::string> unique_models() {
  std::vector<std::string> out;
  std::set<std::string> seen;
  // insert reports true only for a first sighting, so a, b, a becomes a, b with the gateway's
  // order kept.
  for (auto& m : models())
    if (seen.insert(m).second) out.push_back(m);
  return out;
}

std::string key_prefix() { return QOR_DEV_KEY_PREFIX; }
std::string console_origin() { return QOR_DEV_CONSOLE_ORIGIN; }

std::string str(const json& j, std::string_view key, std::string fallback) {
  if (!j.is_object()) return fallback;
  auto it = j.find(std::string(key));
  if (it == j.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

bool flag(const json& j, std::string_view key, bool fallback) {
  if (!j.is_object()) return fallback;
  auto it = j.find(std::string(key));
  if (it == j.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

const json& list(const json& j, std::string_view key) {
  // Static because the function returns a reference; for the same reason the result must not
  // outlive j.
  static const json empty = json::array();
  if (!j.is_object()) return empty;
  auto it = j.find(std::string(key));
  if (it == j.end() || !it->is_array()) return empty;
  return *it;
}

}  // namespace qor::dev::catalog
