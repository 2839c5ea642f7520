/*
 * Builds the demo world from the catalogue's data and makes sure one exists before a command runs.
 * build lays a named scenario over a shared seed, clears what an earlier world left, and writes
 * folders, agent files, routes, credentials and recent projects. It then replays a script of
 * connections and edits on top and saves the state last. ensure takes the lock that build itself
 * does not take. Ages in the data are relative, so a world is dated from the moment it is built.
 */
#include "seed.hpp"

#include "catalog.hpp"
#include "connection.hpp"
#include "fsx.hpp"
#include "lang.hpp"
#include "routes.hpp"
#include "state_store.hpp"
#include "util.hpp"

namespace qor::dev::seed {

namespace {

// World data writes gateway keys as "{{keyPrefix}}…" so the prefix lives only in the build settings.
json expand(json v) {
  if (v.is_string()) {
    auto s = v.get<std::string>();
    static const std::string mark = "{{keyPrefix}}";
    for (size_t at = s.find(mark); at != std::string::npos; at = s.find(mark, at)) s.replace(at, mark.size(), catalog::key_prefix());
    return s;
  }
  // Reaches into arrays and object values; object keys stay as written.
  if (v.is_structured())
    for (auto& item : v) item = expand(item);
  return v;
}

// Replaces top-level keys whole, without merging deeper: {"a": {"x": 1, "y": 2}} with {"a": {"x":
// 3}} gives {"a": {"x": 3}}. An `over` that is not an object changes nothing.
json merged(json base, const json& over) {
  if (!over.is_object()) return base;
  for (auto it = over.begin(); it != over.end(); ++it) base[it.key()] = it.value();
  return base;
}

json session_record(const Paths& p, const json& s, std::int64_t now) {
  json out;
  out["id"] = s["id"];
  out["title"] = s.value("title", json());
  auto ago = s.value("agoMinutes", json());
  // Minutes to milliseconds: 90 minutes ago is now minus 5400000. Without a number the time is
  // null.
  out["updatedAt"] = ago.is_number() ? json(util::iso_time(now - ago.get<std::int64_t>() * 60000)) : json();
  out["branch"] = s.value("branch", json());
  out["dir"] = (p.projects / s["project"].get<std::string>()).string();
  out["action"] = catalog::str(s, "action", "resume");
  if (s.contains("refuse")) out["refuse"] = s["refuse"];
  return out;
}

// Replays the steps in order, since a later step may build on an earlier one. The first error
// returned ends the script; a step whose `do` is not known here does nothing.
Result<void> run_script(const Paths& p, json& state, const json& script) {
  auto list = routes::load(p);
  if (!list) return std::unexpected(list.error());
  connection::Ctx ctx{p, state, *list};
  for (const auto& step : script) {
    auto what = catalog::str(step, "do");
    auto agent = catalog::str(step, "agent");
    // A scenario may leave agents out; their steps are passed over, so one script can serve
    // several scenarios.
    if (!agent.empty() && !state["agents"].contains(agent)) continue;
    const json* spec = agent.empty() ? nullptr : catalog::agent(agent);
    if (what == "connect") {
      std::optional<std::string> route;
      if (step.contains("route")) route = step["route"].get<std::string>();
      json opts = json::object();
      for (auto k : {"key", "keySource", "models"})
        if (step.contains(k)) opts[k] = step[k];
      auto r = connection::connect(ctx, agent, route, opts);
      if (!r) return std::unexpected(r.error());
    } else if (what == "removeRoute" || what == "reviseRoute") {
      json next = json::array();
      // `r` is a copy: the list in ctx stays whole until `next` replaces it.
      for (auto r : ctx.routes) {
        if (r["id"] == step["route"]) {
          if (what == "removeRoute") continue;
          r["baseUrl"] = step["baseUrl"];
          // A route without a revision counts as 1 and becomes 2.
          r["revision"] = r.value("revision", 1LL) + 1;
        }
        next.push_back(r);
      }
      // The list in memory and the file are both updated, so later steps and later runs see the
      // same routes.
      ctx.routes = next;
      if (auto s = routes::save(p, next); !s) return std::unexpected(s.error());
    } else if (what == "edit" && spec) {
      auto f = connection::read_file(p, *spec);
      if (!f.doc) continue;
      f.doc->set(catalog::str(step, "key"), step["value"]);
      if (auto w = fsx::write_atomic(f.path, f.doc->dump(), fsx::mode_of(f.path).value_or(0644)); !w) return fail("QOR_STATE", w.error());
    } else if (what == "deleteOwned" && spec) {
      fsx::remove_file(connection::owned_path(p, *spec, catalog::str(step, "name")));
    } else if (what == "deleteConfig" && spec) {
      fsx::remove_file(connection::config_path(p, *spec));
    }
  }
  return {};
}

}  // namespace

std::vector<std::string> scenario_names() {
  std::vector<std::string> out;
  const auto& sc = catalog::world()["scenarios"];
  for (auto it = sc.begin(); it != sc.end(); ++it) out.push_back(it.key());
  return out;
}

bool has_scenario(const std::string& name) { return catalog::world()["scenarios"].contains(name); }

// Replaces the whole world. The caller must hold the exclusive lock, as ensure does, because this
// deletes before it writes.
Result<void> build(const Paths& p, const std::string& scenario) {
  // Checked before anything is removed, and before the const lookup below, which needs the key to
  // exist.
  if (!has_scenario(scenario))
    return fail("QOR_USAGE", lang::t("unknown scenario ", "未知场景 ") + scenario,
                lang::t("scenarios: ", "可用场景：") + util::join(scenario_names(), ", "));
  const json& world = catalog::world();
  const json base = expand(world["seed"]);
  const json sc = expand(world["scenarios"][scenario]);
  const auto now = util::now_ms();

  fsx::remove_tree(p.world);
  fsx::remove_tree(p.setup);
  fsx::remove_file(p.credentials);
  fsx::remove_file(p.recents);
  fsx::remove_file(p.overview);
  for (const auto& d : {p.world, p.sandbox, p.projects, p.apps, p.backups, p.downloads})
    if (auto r = fsx::ensure_dir(d, 0700); !r) return fail("QOR_STATE", r.error());
  for (const auto& proj : base["projects"]) fsx::ensure_dir(p.projects / proj.get<std::string>());

  json account = merged(base["account"], sc.value("account", json::object()));
  json acc = account;
  acc.erase("daysLeft");
  auto days = account.value("daysLeft", json());
  // In seconds, while `now` is in milliseconds. The added hour keeps a count of whole days from
  // dropping at once: 3 days give 259200 + 3600 = 262800 seconds, which still rounds down to 3 a
  // little later.
  acc["expiresAt"] = days.is_number() ? json(now / 1000 + days.get<std::int64_t>() * 86400 + 3600) : json();

  json state;
  state["schema"] = 1;
  state["scenario"] = scenario;
  state["seededAt"] = now;
  state["account"] = acc;
  state["node"] = sc.value("node", base.value("node", true));
  if (sc.contains("speedDefault")) state["speedDefault"] = sc["speedDefault"];
  state["agents"] = json::object();

  const json* only = sc.contains("only") ? &sc["only"] : nullptr;
  const json over_agents = sc.value("agents", json::object());
  for (const auto& spec : world["agents"]) {
    auto id = catalog::str(spec, "id");
    // With an `only` list, agents not on it get no state entry, and the script and the recents
    // skip them too.
    if (only && std::find(only->begin(), only->end(), spec["id"]) == only->end()) continue;
    json seed = merged(base["agents"].value(id, json::object()), over_agents.value(id, json::object()));
    json st;
    st["installed"] = seed.value("installed", json::object());
    st["appVersion"] = seed.value("appVersion", json());
    st["cliVersion"] = seed.value("cliVersion", json());
    st["latest"] = seed.value("latest", json::object());
    // Hours may be fractions: 0.5 gives 1800000 ms. The default is one hour ago.
    st["checkedAt"] = now - static_cast<std::int64_t>(seed.value("checkedAgoHours", 1.0) * 3600000.0);
    st["routeId"] = seed.value("routeId", json());
    st["routesProblem"] = seed.value("routesProblem", json());
    if (spec.contains("bundledCode")) st["bundledCode"] = seed.value("bundledCode", json("ready"));
    if (seed.contains("uninstallFault")) st["uninstallFault"] = seed["uninstallFault"];
    // Starts unconnected; connections are made by the script afterwards.
    st["connection"] = nullptr;
    json sessions = json::array();
    for (const auto& s : catalog::list(seed, "sessions")) sessions.push_back(session_record(p, s, now));
    int extra = sc.value("extraSessions", json::object()).value(id, 0);
    for (int i = 0; i < extra; ++i) {
      const auto& projects = base["projects"];
      // For i = 3 this is gen-1003, numbered 4 in its title, 240 minutes old and on branch main;
      // the projects are used in turn.
      json s{{"id", "gen-" + std::to_string(1000 + i)},
             {"title", lang::t("Batch session ", "批量会话 ") + std::to_string(i + 1)},
             {"agoMinutes", 60 * (i + 1)},
             {"project", projects[static_cast<size_t>(i) % projects.size()]},
             {"branch", i % 3 == 0 ? json("main") : json()},
             {"action", "resume"}};
      sessions.push_back(session_record(p, s, now));
    }
    st["sessions"] = sessions;
    state["agents"][id] = st;

    // The agent's own file is written before the script runs, so a connect step meets existing
    // settings.
    if (seed.contains("file") && seed["file"].is_string()) {
      auto path = connection::config_path(p, spec);
      if (!path.empty())
        if (auto w = fsx::write_atomic(path, seed["file"].get<std::string>(), 0644); !w) return fail("QOR_STATE", w.error());
    }
    if (st["installed"].value("app", false) && spec.contains("appPath")) {
      auto app = p.apps / catalog::str(spec, "appPath");
      fsx::write_atomic(app / "Contents" / "Info.plist",
                        "<plist><dict><key>CFBundleShortVersionString</key><string>" + catalog::str(st, "appVersion") + "</string></dict></plist>\n");
    }
  }

  json route_list = json::array();
  for (auto r : base["routes"]) {
    r["revision"] = 1;
    r["source"] = "manual";
    route_list.push_back(r);
  }
  // Must come before run_script, which loads the routes from this file.
  if (auto s = routes::save(p, route_list); !s) return std::unexpected(s.error());

  // The scripted connections were made while signed in; a signed-out scenario signs out after.
  {
    const auto& cred = base["credentials"];
    if (auto s = state_store::save_json(p.credentials,
                                        json{{"key", cred["key"]}, {"keyName", cred["keyName"]}, {"savedAt", now}}, 0600);
        !s)
      return std::unexpected(s.error());
  }

  json recents = json::array();
  for (const auto& r : sc.contains("recents") ? sc["recents"] : base["recents"]) {
    if (!state["agents"].contains(r["agent"].get<std::string>())) continue;
    json dir = r["project"].is_string() ? json((p.projects / r["project"].get<std::string>()).string()) : json();
    recents.push_back(json{{"agent", r["agent"]}, {"dir", dir}, {"at", now - r["agoMinutes"].get<std::int64_t>() * 60000}});
  }
  if (auto s = state_store::save_json(p.recents, recents); !s) return std::unexpected(s.error());

  // Needs the agents, routes and credentials set up above. A scenario's own script replaces the
  // shared one, it does not add to it.
  if (auto s = run_script(p, state, sc.contains("script") ? sc["script"] : base["script"]); !s) return s;
  if (!sc.value("signedIn", true)) fsx::remove_file(p.credentials);
  return state_store::save(p, state);
}

Result<void> ensure(const Paths& p) {
  bool reset = util::env_flag("QOR_DEV_RESET");
  if (!reset && state_store::exists(p)) return {};
  auto lock = state_store::Lock::take(p, true);
  if (!lock) return fail("QOR_STATE", lock.error());
  // Asked again under the lock: another run may have built the world while this one waited. A
  // reset skips both checks and rebuilds on each call.
  if (!reset && state_store::exists(p)) return {};
  return build(p, util::env("QOR_DEV_SCENARIO").value_or("demo"));
}

}  // namespace qor::dev::seed
