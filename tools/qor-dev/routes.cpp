/*
 * Loads, saves and reshapes the list of custom routes. load hands out the bare array and save
 * wraps it again under "routes"; the other functions work on values in memory without touching the
 * disk. entries and for_agent copy named fields one by one, which is what keeps a route's key out
 * of their answers.
 */
#include "routes.hpp"

#include "catalog.hpp"
#include "lang.hpp"
#include "state_store.hpp"
#include "util.hpp"

namespace qor::dev::routes {

Result<json> load(const Paths& p) {
  auto f = state_store::load_json(p.routes, json{{"routes", json::array()}});
  if (!f) return std::unexpected(f.error());
  // Indexing a string or a number by name would throw, so the object test comes first; an absent
  // "routes" reads as null and fails the array test.
  if (!f->is_object() || !(*f)["routes"].is_array())
    return fail("QOR_ROUTES_UNREADABLE", lang::t("The routes file cannot be read.", "无法读取线路文件。"),
                lang::t("Fix or delete ", "请修正或删除 ") + p.routes.string());
  return (*f)["routes"];
}

Result<void> save(const Paths& p, const json& list) { return state_store::save_json(p.routes, json{{"routes", list}}, 0600); }

// The pointer leads into `list` and holds as long as the list lives unchanged. Null means no such
// route.
const json* find(const json& list, std::string_view id) {
  for (const auto& r : list)
    if (r["id"] == id) return &r;
  return nullptr;
}

json entries(const json& list) {
  json out = json::array();
  out.push_back(json{{"id", "qor"},
                     {"name", "QorAI"},
                     {"source", "builtin"},
                     {"protocols", json::array({"anthropic", "responses", "chat"})},
                     {"baseUrl", catalog::gateway_url("openai")}});
  for (const auto& r : list) {
    json e;
    e["id"] = r["id"];
    e["name"] = r["name"];
    e["source"] = "manual";
    e["protocols"] = r["protocols"];
    e["baseUrl"] = r.value("baseUrl", json());
    json models = json::array();
    for (const auto& m : catalog::list(r, "models")) models.push_back(json{{"name", m["name"]}, {"longContext", m.value("longContext", false)}});
    e["models"] = models;
    out.push_back(e);
  }
  return out;
}

// One shared protocol is enough; if either side lists none, nothing matches.
bool compatible(const json& route, const json& spec) {
  for (const auto& p : catalog::list(route, "protocols"))
    for (const auto& q : catalog::list(spec, "protocols"))
      if (p == q) return true;
  return false;
}

json for_agent(const json& list, const json& spec) {
  json out = json::array();
  for (const auto& r : list) {
    if (!compatible(r, spec)) continue;
    out.push_back(json{{"id", r["id"]}, {"name", r["name"]}, {"host", host_of(catalog::str(r, "baseUrl"))}, {"source", "manual"}});
  }
  return out;
}

std::string host_of(std::string_view url) {
  auto scheme = url.find("://");
  std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  // Cuts at the path, query or fragment and keeps a port: after the scheme, h:81/v1 gives h:81.
  // With none of them the whole rest is taken.
  auto end = rest.find_first_of("/?#");
  return std::string(rest.substr(0, end));
}

bool address_ok(std::string_view url) {
  auto t = util::trim(url);
  std::string_view v = t;
  for (std::string_view scheme : {"http://", "https://"}) {
    // The size test makes sure there is a next character to look at, so a bare scheme is refused.
    if (v.rfind(scheme, 0) == 0 && v.size() > scheme.size()) {
      char c = v[scheme.size()];
      return c != ' ' && c != '/';
    }
  }
  return false;
}

}  // namespace qor::dev::routes
