/*
 * Keeps the user's own routes (an address, a key, protocols and models) and chooses which one an
 * agent uses. Input is checked before the store is locked, and changes to the list are loaded and
 * saved under one lock. Addresses and keys are judged by their text alone, with no network access:
 * certain host and key words stand for failures. Removing a route also clears it from agents that
 * had chosen it, because route_default stores that choice in the agent's state.
 */
#include "cmd_route.hpp"

#include <set>

#include "account.hpp"
#include "catalog.hpp"
#include "lang.hpp"
#include "routes.hpp"
#include "state_store.hpp"
#include "util.hpp"

namespace qor::dev::cmd {

namespace {

Failure invalid(std::string message, std::optional<std::string> hint = {}) { return Failure{"QOR_ROUTE_INVALID", std::move(message), std::move(hint)}; }

// Reads the key from standard input, not from an argument. Trimming drops the line break that a
// pipe usually adds, so only whitespace inside the key is refused.
Result<std::string> route_key(Run& run) {
  auto key = util::trim(run.input());
  if (key.empty())
    return fail("QOR_ROUTE_INVALID", lang::t("The route's API key is missing.", "缺少该线路的 API 密钥。"),
                lang::t("Pass the key on standard input.", "请通过标准输入提供密钥。"));
  for (char c : key)
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
      return fail("QOR_KEY_MALFORMED", lang::t("The key contains spaces or line breaks.", "密钥中含有空格或换行。"),
                  lang::t("Copy the key again; it is one line.", "请重新复制密钥；密钥只有一行。"));
  return key;
}

// Called once the address has failed its check. Either sign is enough: the key would pass as an
// address, or the address begins with the catalog's key prefix in any letter case.
bool looks_swapped(const std::string& url, const std::string& key) {
  return routes::address_ok(key) || util::lower(util::trim(url)).rfind(catalog::key_prefix(), 0) == 0;
}

Result<void> reachable(const std::string& url) {
  auto host = routes::host_of(url);
  // Hosts under .invalid, a top-level name reserved for never resolving, stand for an endpoint
  // that does not answer. The length test comes first because size() - 8 would wrap around for a
  // shorter host.
  if (host.size() >= 8 && host.compare(host.size() - 8, 8, ".invalid") == 0)
    return fail("QOR_ROUTE_UNREACHABLE", lang::t("Nothing answers at ", "无法连接 ") + host + lang::t(".", "。"),
                lang::t("Check the address and your network.", "请检查地址和网络。"));
  return {};
}

}  // namespace

Result<json> route_list(Run& run) {
  if (auto ok = args::check(run.args, {{"json"}}, 0, 0, "qor route --json"); !ok) return std::unexpected(ok.error());
  auto lock = state_store::Lock::take(run.paths, false);
  if (!lock) return fail("QOR_STATE", lock.error());
  auto list = routes::load(run.paths);
  if (!list) return std::unexpected(list.error());
  return routes::entries(*list);
}

Result<json> route_add(Run& run) {
  static constexpr std::string_view usage =
      "qor route add <anthropic|responses|chat>… --json --name=<name> --url=<address> [--model=<id>…] [--long-context=<id>…] < key";
  if (auto ok = args::check(run.args, {{"json"}, {"name", true}, {"url", true}, {"model", true, true}, {"long-context", true, true}}, 0, 3, usage); !ok)
    return std::unexpected(ok.error());
  // Fixes the order in which protocols are stored, whatever order they were typed in: "chat
  // anthropic" is saved as anthropic, chat. The set below also drops repeats.
  const std::vector<std::string> order = {"anthropic", "responses", "chat"};
  std::set<std::string> given;
  for (const auto& p : run.args.positional) {
    if (std::find(order.begin(), order.end(), p) == order.end())
      return std::unexpected(args::usage_error(lang::t("unknown protocol ", "未知协议 ") + p, usage));
    given.insert(p);
  }
  auto name = util::trim(args::value(run.args, "name").value_or(""));
  auto url = util::trim(args::value(run.args, "url").value_or(""));
  if (name.empty()) return std::unexpected(invalid(lang::t("The route needs a name.", "线路需要名称。")));
  // The key is read before the address is judged, since recognising swapped values needs both.
  auto key = route_key(run);
  if (!key) return std::unexpected(key.error());
  if (!routes::address_ok(url)) {
    if (looks_swapped(url, *key))
      return std::unexpected(invalid(lang::t("The address and the key look swapped.", "地址与密钥似乎填反了。"),
                                     lang::t("Put the endpoint address in --url and the key on standard input.", "请把端点地址放在 --url 中，把密钥通过标准输入提供。")));
    return std::unexpected(invalid(lang::t("The address must start with http:// or https://.", "地址必须以 http:// 或 https:// 开头。")));
  }
  if (given.empty()) return std::unexpected(invalid(lang::t("Choose at least one protocol.", "请至少选择一种协议。")));
  json models = json::array();
  std::set<std::string> names;
  for (const auto& m : args::values(run.args, "model")) {
    auto t = util::trim(m);
    // insert reports false for a name it already holds, so repeated models are dropped while the
    // typed order of the others is kept.
    if (!t.empty() && names.insert(t).second) models.push_back(json{{"name", t}, {"longContext", false}});
  }
  // A route that speaks only anthropic may have no models at all.
  if (models.empty() && (given.contains("responses") || given.contains("chat")))
    return std::unexpected(invalid(lang::t("A route that speaks this protocol needs at least one model.", "使用该协议的线路至少需要一个模型。")));
  for (const auto& lc : args::values(run.args, "long-context")) {
    // A long-context name must match a model from --model after trimming; one miss rejects the
    // whole route, so a typo is not silently lost.
    bool found = false;
    for (auto& m : models)
      if (m["name"] == util::trim(lc)) m["longContext"] = found = true;
    if (!found) return std::unexpected(invalid(lang::t("--long-context names a model that is not in the list: ", "--long-context 指定的模型不在列表中：") + lc));
  }
  if (auto r = reachable(url); !r) return std::unexpected(r.error());
  // Held from loading the list to saving it. Otherwise two runs could read the same list and the
  // later save would drop the other's route.
  auto lock = state_store::Lock::take(run.paths, true);
  if (!lock) return fail("QOR_STATE", lock.error());
  auto list = routes::load(run.paths);
  if (!list) return std::unexpected(list.error());
  auto id = util::slug(name);
  // "qor" is the word route_default takes for the gateway, and "own" is a line name in the session
  // list, so neither may be a route id. These names and ones that give an empty slug get an id
  // from the hash of the name; the same name yields the same id, and the duplicate check still
  // catches it.
  if (id.empty() || id == "qor" || id == "own") id = "route-" + util::fnv_hex(name).substr(0, 6);
  if (routes::find(*list, id))
    return fail("QOR_ROUTE_EXISTS", lang::t("A route named ", "已有名为 ") + name + lang::t(" exists already.", " 的线路。"),
                lang::t("Choose another name or remove the old route first.", "请换一个名称，或先删除旧线路。"));
  json protocols = json::array();
  for (const auto& p : order)
    if (given.contains(p)) protocols.push_back(p);
  list->push_back(json{{"id", id}, {"name", name}, {"protocols", protocols}, {"baseUrl", url}, {"models", models}, {"key", *key},
                       {"revision", 1}, {"source", "manual"}});
  if (auto s = routes::save(run.paths, *list); !s) return std::unexpected(s.error());
  return json{{"id", id}, {"name", name}};
}

Result<json> route_remove(Run& run) {
  if (auto ok = args::check(run.args, {{"json"}}, 1, 1, "qor route remove <route> --json"); !ok) return std::unexpected(ok.error());
  const auto id = run.args.positional[0];
  // The argument may be an id or a name, and each route that matches is left out of the new list.
  // Nothing is saved when none matches.
  auto removed = with_world(run, true, [&](connection::Ctx& c) -> Result<json> {
    json next = json::array();
    bool found = false;
    for (const auto& r : c.routes) {
      if (r["id"] == id || r["name"] == id) {
        found = true;
        continue;
      }
      next.push_back(r);
    }
    if (!found) return fail("QOR_ROUTE_NOT_FOUND", lang::t("There is no route named ", "没有名为 ") + id + lang::t(".", " 的线路。"));
    if (auto s = routes::save(run.paths, next); !s) return std::unexpected(s.error());
    // Agents started through qor fall back to the gateway; agents whose files name the
    // route keep it until they are switched (their page shows the route as missing).
    for (auto it = c.state["agents"].begin(); it != c.state["agents"].end(); ++it)
      if (it.value().value("routeId", json()) == id) it.value()["routeId"] = nullptr;
    return json{{"removed", id}};
  });
  return removed;
}

// Answers with a model list for an address and key without storing anything. The outcome depends
// only on the two inputs, so a test can pick it.
Result<json> route_models(Run& run) {
  if (auto ok = args::check(run.args, {{"json"}, {"url", true}}, 0, 0, "qor route models --json --url=<address> < key"); !ok)
    return std::unexpected(ok.error());
  auto url = util::trim(args::value(run.args, "url").value_or(""));
  auto key = route_key(run);
  if (!key) return std::unexpected(key.error());
  if (!routes::address_ok(url)) {
    if (looks_swapped(url, *key))
      return std::unexpected(invalid(lang::t("The address and the key look swapped.", "地址与密钥似乎填反了。")));
    return std::unexpected(invalid(lang::t("The address must start with http:// or https://.", "地址必须以 http:// 或 https:// 开头。")));
  }
  util::pause(600);
  if (auto r = reachable(url); !r) return std::unexpected(r.error());
  // These words inside the key, in any letter case, play a refused login.
  if (util::contains(util::lower(*key), "revoked") || util::contains(util::lower(*key), "bad"))
    return fail("QOR_ROUTE_AUTH", lang::t("The endpoint refused the key (401).", "端点拒绝了该密钥（401）。"),
                lang::t("Check the key with the route's provider.", "请向线路提供方核实密钥。"));
  auto host = routes::host_of(url);
  // An endpoint without models is a success with an empty list, not a failure.
  if (util::contains(host, "empty")) return json::array();
  static const std::vector<std::string> pool = {"claude-sonnet-4-5", "claude-haiku-4-5", "deepseek-chat", "deepseek-reasoner",
                                                "qwen3-coder-plus",  "kimi-k2",          "gpt-5",         "glm-4.6"};
  json out = json::array();
  // The same host gives the same list. Each model is kept when its character of the hash has an
  // even code: 4 and b keep it, 7 and a drop it. The second condition takes all the rest once only
  // three could still be reached, so at least three come back; if the first five are dropped, the
  // last three are added.
  auto h = util::fnv_hex(host);
  for (size_t i = 0; i < pool.size(); ++i)
    if ((h[i] - '0') % 2 == 0 || out.size() + (pool.size() - i) <= 3) out.push_back(pool[i]);
  return out;
}

Result<json> route_default(Run& run) {
  if (auto ok = args::check(run.args, {{"json"}}, 2, 2, "qor route default <agent> <route|qor> --json"); !ok) return std::unexpected(ok.error());
  const auto id = run.args.positional[0];
  const auto route = run.args.positional[1];
  return with_world(run, true, [&](connection::Ctx& c) -> Result<json> {
    const json* spec = catalog::agent(id);
    if (!spec || !c.state["agents"].contains(id))
      return fail("QOR_UNKNOWN_AGENT", lang::t("qor does not know the agent ", "qor 不认识代理 ") + id);
    // Only agents in launch mode read their route from qor's state; the others name it in their
    // own settings file, which connect writes.
    if (catalog::str(*spec, "mode") != "launch")
      return fail("QOR_ROUTE_NOT_LAUNCH", catalog::str(*spec, "name") + lang::t(" keeps its route in its own settings.", " 的线路保存在它自己的设置中。"),
                  lang::t("Use `qor desktop connect --route=…` for it.", "请对它使用 `qor desktop connect --route=…`。"));
    // Null stands for the gateway, the same value that route_remove leaves behind.
    json value = nullptr;
    if (route != "qor") {
      const json* r = routes::find(c.routes, route);
      if (!r) return fail("QOR_ROUTE_NOT_FOUND", lang::t("There is no route named ", "没有名为 ") + route + lang::t(".", " 的线路。"));
      if (!routes::compatible(*r, *spec))
        return fail("QOR_ROUTE_INCOMPATIBLE", catalog::str(*spec, "name") + lang::t(" cannot use this route.", " 无法使用此线路。"));
      value = route;
    }
    // Written only after the route was found and fits the agent, so a refused request keeps the
    // former choice.
    c.state["agents"][id]["routeId"] = value;
    return json{{"agent", id}, {"routeId", value}};
  });
}

}  // namespace qor::dev::cmd
