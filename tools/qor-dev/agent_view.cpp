/*
 * Builds the JSON views of an agent: a summary record, a preview of what connecting would write,
 * and a detailed look at an existing connection. Each view combines the catalog's spec, the
 * agent's saved state and its settings file as it is now, which connection::read_file loads and
 * connection::derive turns into a status. preview() and config() first pass require_persistent(),
 * then index the spec and state without further checks. The code here only reads and reports; it
 * changes neither the state nor the settings file.
 */
#include "agent_view.hpp"

#include <set>

#include "account.hpp"
#include "catalog.hpp"
#include "fsx.hpp"
#include "lang.hpp"
#include "prefs.hpp"
#include "routes.hpp"
#include "util.hpp"

namespace qor::dev::agent_view {

namespace {

// One day in milliseconds, 86,400,000, the unit of util::now_ms().
constexpr std::int64_t kFreshMs = 24LL * 3600 * 1000;

// Null means the catalog has no write for this key, which can happen for an item recorded earlier.
// Callers must test for it.
const json* write_spec(const json& spec, const std::string& key) {
  for (const auto& w : catalog::list(spec, "writes"))
    if (w["key"] == key) return &w;
  return nullptr;
}

// Accepts null and then gives an empty text, so a row has the same shape whether or not the
// catalog describes it.
json purpose_of(const json* w) { return json{{"text", w ? lang::pick((*w)["purpose"]) : std::string()}}; }

// An unknown name gives an empty object rather than null, so callers can use value() and
// contains() on the result directly.
json owned_spec(const json& spec, const std::string& name) {
  for (const auto& o : catalog::list(spec, "owned"))
    if (o["name"] == name) return o;
  return json::object();
}

}  // namespace

// The order matters: the first test proves that the spec and the state entry exist, and the later
// ones use them. The "agents" object itself must already be in the state. Being installed is
// tested last, so an unsupported or launch-only agent gets its more specific error first.
Result<void> require_persistent(const connection::Ctx& c, const std::string& id) {
  const json* spec = catalog::agent(id);
  if (!spec || !c.state["agents"].contains(id))
    return fail("QOR_UNKNOWN_AGENT", lang::t("qor does not know the agent ", "qor 不认识代理 ") + id);
  const auto name = catalog::str(*spec, "name");
  if (catalog::flag(*spec, "unsupported"))
    return fail("QOR_UNSUPPORTED", name + lang::t(" cannot be connected on this system.", " 无法在此系统上连接。"));
  if (catalog::str(*spec, "mode") == "launch")
    return fail("QOR_LAUNCH_AGENT", name + lang::t(" starts through qor and has no settings of its own.", " 通过 qor 启动，没有自己的设置。"));
  if (!connection::installed(c.state["agents"][id])) return fail("QOR_NOT_INSTALLED", name + lang::t(" is not installed.", " 尚未安装。"));
  return {};
}

json version_rows(const json& spec, const json& st, bool all_fresh) {
  json rows = json::array();
  auto checked = st.value("checkedAt", 0LL);
  // A missing checkedAt counts as 0 and so as stale. A check 23 hours old is fresh; one exactly 24
  // hours old is not. all_fresh skips the age test.
  bool fresh = all_fresh || util::now_ms() - checked < kFreshMs;
  for (const auto& way : catalog::list(spec, "installs")) {
    auto surface = catalog::str(way, "surface");
    json row{{"surface", surface}};
    const json& inst = st.value("installed", json::object());
    if (catalog::flag(spec, "unsupported")) {
      row["check"] = "unsupported";
      row["latest"] = nullptr;
    } else if (!inst.value(surface, false)) {
      row["check"] = "not-installed";
      row["latest"] = nullptr;
    } else {
      // Any surface other than "app" is compared by the cliVersion field.
      auto current = catalog::str(st, surface == "app" ? "appVersion" : "cliVersion");
      auto latest = catalog::str(st.value("latest", json::object()), surface);
      // Both versions must be known before an update is reported; otherwise the row falls through
      // to "up-to-date" with a null latest.
      if (!latest.empty() && !current.empty() && util::version_newer(latest, current)) {
        row["check"] = "update-available";
        row["latest"] = latest;
      } else {
        row["check"] = "up-to-date";
        row["latest"] = nullptr;
      }
    }
    row["fresh"] = fresh;
    rows.push_back(row);
  }
  return rows;
}

// Expects the agent to have an entry in the state. Unlike preview() and config(), it does not call
// require_persistent(), so it also describes agents that are unsupported, launch-only or not
// installed.
json record(const connection::Ctx& c, const json& spec) {
  const auto id = catalog::str(spec, "id");
  const json& st = c.state["agents"][id];
  auto f = connection::read_file(c.paths, spec);
  auto status = connection::derive(c, spec, f);
  // Null when no connection is recorded, hence the is_object() tests before the fields of rec are
  // used below.
  const json& rec = st.value("connection", json());
  const json& inst = st.value("installed", json::object());
  const bool any = connection::installed(st);
  const bool launch = catalog::str(spec, "mode") == "launch";

  json a;
  a["id"] = id;
  a["name"] = catalog::str(spec, "name");
  a["connection"] = status.connection;
  a["mode"] = catalog::str(spec, "mode");
  a["configFile"] = (any && !f.path.empty()) ? json(f.path.string()) : json();
  a["installed"] = any;
  bool installable = false;
  json installs = json::array();
  for (const auto& way : catalog::list(spec, "installs")) {
    auto w = way.value("way", json());
    // One such way is enough to make the agent installable, but an unsupported agent is reset to
    // false after the loop.
    if (w == "command" || w == "handoff") installable = true;
    auto surface = catalog::str(way, "surface");
    installs.push_back(json{{"surface", surface}, {"installed", inst.value(surface, false)}, {"way", w}, {"removal", way.value("removal", json())}});
  }
  if (catalog::flag(spec, "unsupported")) installable = false;
  a["installable"] = installable;
  a["downloadUrl"] = spec.value("downloadUrl", json());
  bool app = inst.value("app", false);
  a["appPath"] = app && spec.contains("appPath") ? json((c.paths.apps / catalog::str(spec, "appPath")).string()) : json();
  a["appVersion"] = app ? st.value("appVersion", json()) : json();
  a["cliVersion"] = inst.value("cli", false) ? st.value("cliVersion", json()) : json();
  a["surfaces"] = spec["surfaces"];
  a["installs"] = installs;
  if (spec.contains("bundledCode") && app)
    a["bundledCode"] = json{{"state", catalog::str(st, "bundledCode", "ready")}, {"version", spec["bundledCode"]["version"]}};
  else
    a["bundledCode"] = nullptr;
  a["versions"] = version_rows(spec, st, false);
  a["experimental"] = catalog::flag(spec, "experimental");

  // Null stands for the default route or none. A launch agent keeps its route in its own state;
  // another agent takes it from the connection record, unless that is on standby or names "qor".
  json route_id = nullptr;
  if (launch) route_id = st.value("routeId", json());
  else if (rec.is_object() && !catalog::flag(rec, "standby") && catalog::str(rec, "route", "qor") != "qor") route_id = rec["route"];
  a["routeId"] = route_id;
  a["routes"] = routes::for_agent(c.routes, spec);
  a["standby"] = rec.is_object() && (catalog::flag(rec, "standby") || catalog::flag(rec, "hadOwn"));

  // The model comes from the settings file, not from the record, so an edit made by hand shows up
  // here. The record only tells which key holds it.
  json model = nullptr;
  if (rec.is_object() && !catalog::flag(rec, "standby") && f.doc)
    for (const auto& item : catalog::list(rec, "items"))
      if (catalog::str(item, "kind") == "model")
        if (auto v = f.doc->get(catalog::str(item, "key")); v && v->is_string()) model = connection::unformat_model(spec, *v);
  a["defaultModel"] = model;
  a["modelSelectable"] = catalog::flag(spec, "modelSelectable") && rec.is_object() && !catalog::flag(rec, "standby") &&
                         (status.connection == "connected" || status.connection == "connected-edited");
  a["confirms"] = json{{"connect", spec["confirms"].value("connect", false)}, {"disconnect", spec["confirms"].value("disconnect", false)}};
  a["restartRequired"] = catalog::flag(spec, "restartRequired");
  a["outdated"] = status.outdated ? json(*status.outdated) : json();
  a["problem"] = status.problem;
  const json& rp = st.value("routesProblem", json());
  if (rp.is_object()) {
    json p{{"message", lang::pick(rp["message"])}};
    if (rp.contains("hint") && !rp["hint"].is_null()) p["hint"] = lang::pick(rp["hint"]);
    a["routesProblem"] = p;
  } else {
    a["routesProblem"] = nullptr;
  }
  return a;
}

// Computes the values without writing them. An unreadable file stops it, since the present values
// could not be compared.
Result<json> preview(const connection::Ctx& c, const std::string& id) {
  if (auto ok = require_persistent(c, id); !ok) return std::unexpected(ok.error());
  const json& spec = *catalog::agent(id);
  const json& st = c.state["agents"][id];
  auto f = connection::read_file(c.paths, spec);
  auto status = connection::derive(c, spec, f);
  if (status.connection == "unreadable")
    return fail("QOR_CONFIG_UNREADABLE", status.problem["message"].get<std::string>(), status.problem["hint"].get<std::string>());
  const json& rec = st.value("connection", json());
  std::string route = rec.is_object() ? catalog::str(rec, "route", "qor") : "qor";
  auto t = connection::target_for(c, spec, route);
  connection::Target target;
  if (t) {
    target = *t;
  } else {
    // Signed out: show what would be written, with the key left as a description.
    target.base_url = catalog::gateway_url(catalog::str(spec, "gateway", "openai"));
    target.models = catalog::unique_models();
    target.model = catalog::str(spec, "defaultModel");
  }
  json writes = json::array(), replaces = json::array();
  for (const auto& w : catalog::list(spec, "writes")) {
    auto key = catalog::str(w, "key");
    // A null wanted value means this key should not be in the file, so it is never listed under
    // writes.
    auto want = connection::wanted_value(c.paths, spec, w, target);
    std::string shown = connection::value_display(w, want);
    if (catalog::str(w, "kind") == "key" && !target.key) shown = lang::t("your QorAI key", "你的 QorAI 密钥");
    json row{{"key", key}, {"value", shown}, {"group", w["group"]}, {"purpose", purpose_of(&w)}};
    std::optional<json> now = f.doc ? f.doc->get(key) : std::nullopt;
    if (!want.is_null()) writes.push_back(row);
    // The row shows the new value, not the one being replaced. If the file has "a" and "b" is
    // wanted, the key is in both lists; if it already has "b", only in writes; if null is wanted,
    // only in replaces.
    if (now && (want.is_null() || *now != want)) replaces.push_back(row);
  }
  json owned = json::array();
  for (const auto& o : catalog::list(spec, "owned")) {
    auto p = connection::owned_path(c.paths, spec, catalog::str(o, "name"));
    owned.push_back(json{{"path", p.string()}, {"exists", fsx::is_file(p)}, {"group", o["group"]}, {"purpose", json{{"text", lang::pick(o["purpose"])}}}});
  }
  return json{{"file", f.path.string()}, {"exists", f.exists}, {"writes", writes}, {"replaces", replaces}, {"ownedFiles", owned}};
}

// Compares the connection record with two things: the file as it is now, for edits made since, and
// what the catalog and target would write today, for outdated values.
Result<json> config(const connection::Ctx& c, const std::string& id) {
  if (auto ok = require_persistent(c, id); !ok) return std::unexpected(ok.error());
  const json& spec = *catalog::agent(id);
  const json& st = c.state["agents"][id];
  auto f = connection::read_file(c.paths, spec);
  auto status = connection::derive(c, spec, f);
  const json& rec = st.value("connection", json());
  const bool standby = rec.is_object() && catalog::flag(rec, "standby");

  // Statuses not named below, "overridden" among them, stay "intact" here; their differences show
  // in the individual items.
  std::string state = "intact";
  if (status.connection == "broken-file") state = "file-gone";
  else if (status.connection == "unreadable") state = "unreadable";
  else if (status.connection == "connected-edited") state = "edited";

  json items = json::array(), kept = json::array();
  for (const auto& item : catalog::list(rec, "items")) {
    auto key = catalog::str(item, "key");
    const json* w = write_spec(spec, key);
    json out{{"key", key}, {"value", connection::item_display(item)}, {"group", item["group"]}, {"purpose", purpose_of(w)}};
    if (state == "file-gone") {
      out["current"] = nullptr;
      out["state"] = "missing";
    } else if (state == "unreadable") {
      out["state"] = "unknown";
    } else if (f.doc) {
      auto now = f.doc->get(key);
      // A matching item gets neither "current" nor "state", so their absence means the value is as
      // recorded. On standby a difference shows the current value but is not called an edit.
      if (!connection::item_matches(item, now)) {
        out["current"] = now ? json(connection::value_display(item, *now)) : json();
        if (!standby) {
          out["state"] = now ? "edited" : "missing";
          if (status.connection != "overridden") kept.push_back(key);
        }
      }
      // Under "overridden" every item is marked to keep, even a matching one. Otherwise only items
      // that differ from the record are, and not on standby.
      if (status.connection == "overridden" || (!standby && !connection::item_matches(item, now))) out["onDisconnect"] = "keep";
    }
    items.push_back(out);
  }
  json owned = json::array();
  for (const auto& n : catalog::list(rec, "owned")) {
    auto o = owned_spec(spec, n.get<std::string>());
    auto p = connection::owned_path(c.paths, spec, n.get<std::string>());
    // The group falls back to "key" when the catalog no longer describes the recorded file.
    owned.push_back(json{{"path", p.string()}, {"exists", fsx::is_file(p)}, {"group", o.value("group", json("key"))},
                         {"purpose", json{{"text", o.contains("purpose") ? lang::pick(o["purpose"]) : std::string()}}}});
  }

  json outdated = nullptr, changes = json::array(), models = nullptr;
  if (rec.is_object() && !standby) {
    auto t = connection::target_for(c, spec, catalog::str(rec, "route", "qor"));
    if (t) {
      for (const auto& item : catalog::list(rec, "items")) {
        auto key = catalog::str(item, "key");
        const json* w = write_spec(spec, key);
        if (!w) continue;
        auto want = connection::wanted_value(c.paths, spec, *w, *t);
        // A secret is compared by the fingerprint in its record, so the key itself need not be
        // stored there. Other values are compared directly.
        bool same = catalog::flag(item, "secret") ? (want.is_string() && account::fingerprint(want.get<std::string>()) == catalog::str(item, "hash"))
                                                   : want == item["value"];
        if (same) continue;
        changes.push_back(json{{"key", key},
                               {"written", item["value"].is_null() && !catalog::flag(item, "secret") ? json() : json(connection::item_display(item))},
                               {"wanted", want.is_null() ? json() : json(connection::value_display(*w, want))}});
        // Compares the lists as sets: recorded a, b against wanted b, c gives added c and removed
        // a. A mere change of order still counts as a change above but leaves models null.
        if (catalog::str(item, "kind") == "catalog" && item["value"].is_array() && want.is_array()) {
          std::set<std::string> had, now;
          for (const auto& m : item["value"]) had.insert(m.get<std::string>());
          for (const auto& m : want) now.insert(m.get<std::string>());
          json added = json::array(), removed = json::array();
          for (const auto& m : want)
            if (!had.contains(m.get<std::string>())) added.push_back(m);
          for (const auto& m : item["value"])
            if (!now.contains(m.get<std::string>())) removed.push_back(m);
          if (!added.empty() || !removed.empty()) models = json{{"added", added}, {"removed", removed}};
        }
      }
    }
    if (status.outdated) outdated = json{{"reason", *status.outdated}};
    // derive() has the final say: unless it calls the connection outdated, the differences
    // collected above are dropped, so changes and models appear only together with a reason.
    if (outdated.is_null()) {
      changes = json::array();
      models = nullptr;
    }
  }

  json backup = nullptr;
  // The record holds a name relative to the backups directory; an empty one leaves backup null.
  if (auto b = catalog::str(rec, "backup"); !b.empty()) backup = (c.paths.backups / b).string();
  return json{{"file", f.path.string()}, {"state", state},       {"items", items},    {"ownedFiles", owned},
              {"kept", kept},            {"backup", backup},     {"outdated", outdated}, {"changes", changes},
              {"models", models},        {"fields", prefs::fields(spec, f.doc.get())}};
}

}  // namespace qor::dev::agent_view
