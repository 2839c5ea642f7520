/*
 * Points an agent's configuration file at the gateway or a custom route and later puts the old
 * settings back. target_for resolves address, key and models, wanted_value turns them into the
 * value of each setting in the agent's spec, and connect writes these and records what it wrote
 * under state["agents"][id]["connection"]. derive compares that record with the file to name the
 * state of the connection, and disconnect uses both to decide what to restore. The record changes
 * in memory only; nothing here stores the state on disk.
 */
#include "connection.hpp"

#include "account.hpp"
#include "catalog.hpp"
#include "fsx.hpp"
#include "lang.hpp"
#include "routes.hpp"
#include "util.hpp"

namespace qor::dev::connection {

namespace {

const std::string kGateway = "gateway";

// Indexing creates a missing entry, so connect and disconnect check that the agent is present
// before they call this.
json& agent_state(json& state, const std::string& id) { return state["agents"][id]; }

// Stands for a configuration with no settings. JSON has to start from "{}", since empty text is
// not a JSON document. A format name that format_named does not know falls back to JSON, here and
// in parse_text.
std::unique_ptr<conf::Document> empty_doc(const json& spec) {
  auto fmt = conf::format_named(catalog::str(spec, "format")).value_or(conf::Format::json);
  auto d = conf::parse(fmt, fmt == conf::Format::json ? "{}" : "");
  return d ? std::move(*d) : nullptr;
}

conf::Parsed parse_text(const json& spec, std::string_view text) {
  auto fmt = conf::format_named(catalog::str(spec, "format")).value_or(conf::Format::json);
  return conf::parse(fmt, text);
}

// For the qor route the script looks the key up each time it runs, so the key itself is not
// written into it. QOR_API_KEY is tested first and ends the script; otherwise sed takes the "key"
// field out of the credentials file.
std::string helper_script(const Paths& p, const json& spec, const Target& t) {
  std::string s = "#!/bin/sh\n# Written by qor when it connected " + catalog::str(spec, "name") + ".\n";
  if (t.route == "qor") {
    s += "# Prints the key of your QorAI sign-in; QOR_API_KEY wins when it is set.\n";
    s += "if [ -n \"$QOR_API_KEY\" ]; then printf '%s\\n' \"$QOR_API_KEY\"; exit 0; fi\n";
    s += "sed -n 's/.*\"key\": *\"\\([^\"]*\\)\".*/\\1/p' '" + p.credentials.string() + "'\n";
  } else {
    s += "# Prints the key of the route " + t.route + ", kept in qor's routes file.\n";
    s += "exec tr -d '\\n' < /dev/null\n";
  }
  return s;
}

// Any kind other than helper and catalog gets the profile form. That one contains the time of
// writing, so two calls give different text for the same target.
std::string owned_content(const Paths& p, const json& spec, const json& owned, const Target& t) {
  auto kind = catalog::str(owned, "kind");
  if (kind == "helper") return helper_script(p, spec, t);
  if (kind == "catalog") {
    json c{{"provider", t.route == "qor" ? "qor" : t.route}, {"models", t.models}};
    return c.dump(2) + "\n";
  }
  json prof{{"profile", t.route == "qor" ? "qor" : t.route}, {"baseUrl", t.base_url}, {"writtenAt", util::iso_time(util::now_ms())}};
  return prof.dump(2) + "\n";
}

// Only the id is lowercased, so the prefixes have to be lower case: "Abc-1" matches "abc". Without
// a list of prefixes every id passes.
bool prefix_match(const std::string& id, const json& prefixes) {
  if (!prefixes.is_array() || prefixes.empty()) return true;
  auto l = util::lower(id);
  for (const auto& p : prefixes)
    if (l.rfind(p.get<std::string>(), 0) == 0) return true;
  return false;
}

// Gives the settings as they were before the first connect. No backup name means there was no file
// then, and the empty document makes each lookup come back empty, which callers turn into erasing
// the key.
Result<std::unique_ptr<conf::Document>> backup_doc(const Paths& p, const json& spec, const json& rec) {
  auto name = catalog::str(rec, "backup");
  if (name.empty()) return empty_doc(spec);
  auto text = fsx::read(p.backups / name);
  if (!text) return fail("QOR_BACKUP_MISSING", lang::t("The backup taken before connecting is gone.", "连接前创建的备份已不存在。"), text.error());
  auto d = parse_text(spec, *text);
  if (!d) return fail("QOR_BACKUP_UNREADABLE", lang::t("The backup taken before connecting cannot be read.", "无法读取连接前创建的备份。"));
  return std::move(*d);
}

// A mode passed in wins over the file's own. That is how the recorded mode returns to a file
// deleted after connecting.
Result<void> write_config(const FileState& f, const std::string& bytes, std::optional<unsigned> mode) {
  // A file we create holds a key: owner only. An existing file keeps its mode.
  unsigned m = mode.value_or(f.exists ? fsx::mode_of(f.path).value_or(0600) : 0600);
  auto w = fsx::write_atomic(f.path, bytes, m);
  if (!w) return fail("QOR_WRITE_FAILED", lang::t("Could not write the configuration file.", "无法写入配置文件。"), w.error());
  return {};
}

// The names come from the record, not from the spec, so what was written is removed even if the
// spec lists other files by now.
void remove_owned(const Paths& p, const json& spec, const json& rec) {
  for (const auto& n : catalog::list(rec, "owned")) fsx::remove_file(owned_path(p, spec, n.get<std::string>()));
  std::error_code ec;
  fs::remove(p.setup / catalog::str(spec, "id"), ec);  // only when empty
}

Failure unreadable_failure(const FileState& f) {
  std::string where = f.path.filename().string();
  if (f.error && f.error->line > 0) where += lang::t(", line ", " 第 ") + std::to_string(f.error->line) + lang::t("", " 行");
  return Failure{"QOR_CONFIG_UNREADABLE",
                 lang::t("Cannot read ", "无法读取 ") + where + ": " + (f.error ? f.error->message : std::string()),
                 lang::t("Fix the file by hand or move it away; qor does not change a file it cannot read.",
                         "请手动修正该文件或将其移走；qor 不会修改无法读取的文件。")};
}

}  // namespace

fs::path config_path(const Paths& p, const json& spec) {
  auto rel = catalog::str(spec, "configFile");
  if (rel.empty()) return {};
  return p.in_sandbox(rel);
}

fs::path owned_path(const Paths& p, const json& spec, const std::string& name) {
  return p.setup / catalog::str(spec, "id") / name;
}

// There are three outcomes: no file (exists is false), a file that cannot be read or parsed
// (exists is true, doc empty, error set), and a parsed file with doc and bytes. Callers recognise
// the second by exists without doc. bytes holds the exact text for backups and hash comparison.
FileState read_file(const Paths& p, const json& spec) {
  FileState f;
  f.path = config_path(p, spec);
  if (f.path.empty()) return f;
  if (!fsx::is_file(f.path)) return f;
  auto bytes = fsx::read(f.path);
  if (!bytes) {
    f.exists = true;
    f.error = conf::ParseError{0, 0, bytes.error()};
    return f;
  }
  f.exists = true;
  f.bytes = std::move(*bytes);
  auto d = parse_text(spec, f.bytes);
  if (d) f.doc = std::move(*d);
  else f.error = d.error();
  return f;
}

// One true value in the map is enough. Without the map the agent counts as not installed.
bool installed(const json& st) {
  const auto& inst = st.value("installed", json::object());
  for (auto it = inst.begin(); it != inst.end(); ++it)
    if (it.value() == true) return true;
  return false;
}

// Tells whether a setting still holds what connect wrote. A cleared setting matches only when it
// is absent. The record keeps no key, so secrets are compared by fingerprint. Other values must be
// equal as JSON, so the text "8080" does not match the number 8080.
bool item_matches(const json& item, const std::optional<json>& in_file) {
  if (catalog::str(item, "kind") == "cleared") return !in_file.has_value();
  if (!in_file) return false;
  if (catalog::flag(item, "secret")) return in_file->is_string() && account::fingerprint(in_file->get<std::string>()) == catalog::str(item, "hash");
  return *in_file == item["value"];
}

// Shortens keys to a preview. A setting of kind helper is shown in full even in the key group,
// because its value is the path of a script.
std::string value_display(const json& write, const json& value) {
  auto group = catalog::str(write, "group");
  auto kind = catalog::str(write, "kind");
  if (value.is_null()) return "";
  if ((kind == "key" || group == "key" || group == "cleared") && value.is_string() && kind != "helper")
    return account::preview(value.get<std::string>());
  return conf::display(value);
}

std::string item_display(const json& item) {
  if (catalog::flag(item, "secret")) return catalog::str(item, "preview");
  return value_display(item, item["value"]);
}

// Undoes the formatting wanted_value applies to a model: with the format "x/{model}", "x/m1" gives
// "m1". The 7 skipped is the length of "{model}". A value that does not fit the format is returned
// whole.
std::string unformat_model(const json& spec, const json& value) {
  if (!value.is_string()) return conf::display(value);
  auto v = value.get<std::string>();
  auto fmt = catalog::str(spec, "modelFormat", "{model}");
  auto at = fmt.find("{model}");
  if (at == std::string::npos) return v;
  auto pre = fmt.substr(0, at), post = fmt.substr(at + 7);
  // The length test comes first so that prefix and suffix cannot overlap: with "ab" and "ba"
  // around the name, "aba" is not a match.
  if (v.size() >= pre.size() + post.size() && v.rfind(pre, 0) == 0 && v.compare(v.size() - post.size(), post.size(), post) == 0)
    return v.substr(pre.size(), v.size() - pre.size() - post.size());
  return v;
}

json disconnect_notes(const json& spec) {
  json notes = json::array();
  for (const auto& n : catalog::list(spec, "disconnectNotes")) notes.push_back(json{{"key", n["key"]}, {"text", lang::pick(n["text"])}});
  return notes;
}

// Names the state of an agent; the first test that applies decides, so the order matters.
// Availability comes first, then the file, then the record, and last whether the recorded values
// are out of date.
Status derive(const Ctx& c, const json& spec, const FileState& f) {
  const auto id = catalog::str(spec, "id");
  const json& st = c.state["agents"][id];
  if (catalog::flag(spec, "unsupported")) return {"unsupported"};
  if (!installed(st)) return {"absent"};
  if (catalog::str(spec, "mode") == "launch") return {"available"};
  // Has to come before the item checks, which use f.doc without testing it again.
  if (f.exists && !f.doc) {
    auto fail = unreadable_failure(f);
    return {"unreadable", std::nullopt, json{{"message", fail.message}, {"hint", *fail.hint}}};
  }
  const json& rec = st.value("connection", json());
  if (rec.is_object()) {
    if (!f.exists) return {"broken-file"};
    // On standby the file holds the agent's own settings, so comparing them with the recorded
    // items would report edits that nobody made.
    if (catalog::flag(rec, "standby")) return {"standby"};
    bool edited = false, overridden = false, helper_gone = false;
    for (const auto& item : catalog::list(rec, "items")) {
      auto now = f.doc->get(catalog::str(item, "key"));
      if (item_matches(item, now)) {
        // The setting can be intact while the script it points to has been deleted, so the file is
        // checked as well.
        if (catalog::str(item, "kind") == "helper" && !fsx::is_file(fs::path(item["value"].get<std::string>()))) helper_gone = true;
        continue;
      }
      // A gateway address replaced by another value means that something else took the connection
      // over. An address that was removed counts as an edit.
      if (catalog::str(item, "kind") == "gateway" && now.has_value()) overridden = true;
      else edited = true;
    }
    // Several of these can hold at once. An override outranks a missing helper, which outranks
    // other edits.
    if (overridden) return {"overridden"};
    if (helper_gone) return {"broken-helper"};
    if (edited) return {"connected-edited"};
    auto route = catalog::str(rec, "route", "qor");
    if (route != "qor") {
      // The record carries the route's revision from when it was connected, so a later change of
      // the route shows as a difference. A route that no longer exists skips this test.
      if (auto r = routes::find(c.routes, route); r && r->value("revision", 0LL) != rec.value("revision", 0LL))
        return {"outdated", "route"};
    } else if (auto key = account::current(c.paths)) {
      // These tests run only while someone is signed in. A changed key is reported ahead of a
      // changed key source, and that ahead of a changed model list.
      for (const auto& item : catalog::list(rec, "items"))
        if (catalog::flag(item, "secret") && catalog::str(item, "hash") != account::fingerprint(key->value)) return {"outdated", "key"};
      if (catalog::str(rec, "keySource", "file") != key->source) return {"outdated", "login"};
      for (const auto& item : catalog::list(rec, "items")) {
        if (catalog::str(item, "kind") != "catalog") continue;
        // Works out the list as connect would today and compares it with the recorded one. Both
        // come from wanted_value, so a difference means that the models or the spec changed.
        auto t = target_for(c, spec, "qor");
        if (!t) break;
        for (const auto& w : catalog::list(spec, "writes"))
          if (w["key"] == item["key"] && wanted_value(c.paths, spec, w, *t) != item["value"]) return {"outdated", "models"};
      }
    }
    return {"connected"};
  }
  if (f.exists) {
    // No record, yet a gateway setting already points at the gateway host: the connection was made
    // by something other than connect.
    for (const auto& w : catalog::list(spec, "writes")) {
      if (catalog::str(w, "kind") != "gateway") continue;
      auto v = f.doc->get(catalog::str(w, "key"));
      if (v && v->is_string() && v->get<std::string>().rfind("https://" + catalog::gateway_host(), 0) == 0) return {"foreign"};
    }
  }
  return {"available"};
}

// Collects what a route provides. For qor, entries in opts replace the stored key, key source and
// models; other routes ignore opts and take everything from the routes file. Fails when nobody is
// signed in, or when the route is unknown or does not fit the agent.
Result<Target> target_for(const Ctx& c, const json& spec, const std::string& route, const json& opts) {
  Target t;
  t.route = route;
  const auto id = catalog::str(spec, "id");
  const json& rec = c.state["agents"][id].value("connection", json());
  std::string default_model = catalog::str(spec, "defaultModel");
  if (route == "qor") {
    if (opts.contains("key")) {
      t.key = opts["key"].get<std::string>();
      t.key_source = catalog::str(opts, "keySource", "file");
    } else if (auto k = account::current(c.paths)) {
      t.key = k->value;
      t.key_source = opts.contains("keySource") ? opts["keySource"].get<std::string>() : k->source;
    } else {
      return fail("QOR_NOT_SIGNED_IN", lang::t("Sign in to QorAI before connecting through the gateway.", "请先登录 QorAI，再通过网关连接。"),
                  lang::t("Run `qor login`, or choose a custom route.", "运行 `qor login`，或选择自定义线路。"));
    }
    t.base_url = catalog::gateway_url(catalog::str(spec, "gateway", "openai"));
    t.models = opts.contains("models") ? opts["models"].get<std::vector<std::string>>() : catalog::unique_models();
    // Only a starting value. A model recorded for the qor route replaces it below; one recorded
    // for another route is not carried over.
    t.model = default_model;
    // A model chosen with `desktop set` survives reconnecting.
    if (rec.is_object() && catalog::str(rec, "route", "qor") == "qor")
      for (const auto& item : catalog::list(rec, "items"))
        if (catalog::str(item, "kind") == "model" && item["value"].is_string()) t.model = unformat_model(spec, item["value"]);
  } else {
    const json* r = routes::find(c.routes, route);
    if (!r)
      return fail("QOR_ROUTE_NOT_FOUND", lang::t("There is no route named ", "没有名为 ") + route + lang::t(".", " 的线路。"),
                  lang::t("Choose another route or the QorAI gateway.", "请选择其他线路或 QorAI 网关。"));
    if (!routes::compatible(*r, spec))
      return fail("QOR_ROUTE_INCOMPATIBLE",
                  catalog::str(spec, "name") + lang::t(" cannot use the route ", " 无法使用线路 ") + catalog::str(*r, "name") + lang::t(": no protocol in common.", "：没有共同的协议。"));
    t.key = catalog::str(*r, "key");
    t.key_source = "route";
    t.base_url = catalog::str(*r, "baseUrl");
    // Copied into the record by connect, where derive compares it with the route's current
    // revision.
    t.revision = r->value("revision", 0LL);
    for (const auto& m : catalog::list(*r, "models")) t.models.push_back(catalog::str(m, "name"));
    t.model = default_model;
    // Keeps the default model if the route offers it, else takes the first on offer: with m1 and
    // m2 available and m9 as default, m1 is used. A route that lists no models keeps the default.
    if (!t.models.empty() && std::find(t.models.begin(), t.models.end(), default_model) == t.models.end()) t.model = t.models.front();
  }
  return t;
}

// Computes the value a setting should hold. connect writes it and derive recomputes it, so it must
// depend on the arguments alone. Null means that the key should be absent from the file, and
// connect erases it.
json wanted_value(const Paths& p, const json& spec, const json& write, const Target& t) {
  auto kind = catalog::str(write, "kind");
  if (kind == "gateway") return t.base_url;
  if (kind == "key") return t.key ? json(*t.key) : json("");
  if (kind == "model") {
    auto fmt = catalog::str(spec, "modelFormat", "{model}");
    auto at = fmt.find("{model}");
    if (at != std::string::npos) fmt.replace(at, 7, t.model);
    return fmt;
  }
  if (kind == "catalog") {
    json out = json::array();
    for (const auto& m : t.models)
      if (prefix_match(m, spec.value("catalogPrefixes", json()))) out.push_back(m);
    return out;
  }
  if (kind == "helper") {
    // The setting holds the path of the script, not its content. The path is the one connect
    // writes the owned file to.
    for (const auto& o : catalog::list(spec, "owned"))
      if (catalog::str(o, "kind") == "helper") return owned_path(p, spec, catalog::str(o, "name")).string();
    return "";
  }
  if (kind == "cleared") return nullptr;
  return write.value("value", json());
}

// Handles a first connection, a reconnection, a change of route and the switch back to the agent's
// own settings, for which route is "own". The record is stored last, so a failure on the way
// leaves the earlier one in place.
Result<json> connect(Ctx& c, const std::string& id, std::optional<std::string> route, const json& opts) {
  const json* spec = catalog::agent(id);
  if (!spec || !c.state["agents"].contains(id))
    return fail("QOR_UNKNOWN_AGENT", lang::t("qor does not know the agent ", "qor 不认识代理 ") + id);
  json& st = agent_state(c.state, id);
  const auto name = catalog::str(*spec, "name");
  if (catalog::flag(*spec, "unsupported"))
    return fail("QOR_UNSUPPORTED", name + lang::t(" cannot be connected on this system.", " 无法在此系统上连接。"));
  if (!installed(st)) return fail("QOR_NOT_INSTALLED", name + lang::t(" is not installed.", " 尚未安装。"), lang::t("Install it first.", "请先安装。"));
  if (catalog::str(*spec, "mode") == "launch")
    return fail("QOR_LAUNCH_AGENT", name + lang::t(" starts through qor and has no settings to connect.", " 通过 qor 启动，没有需要连接的设置。"),
                lang::t("Use `qor route default` to choose its route.", "请使用 `qor route default` 选择其线路。"));
  auto f = read_file(c.paths, *spec);
  if (f.exists && !f.doc) return std::unexpected(unreadable_failure(f));
  // This is a copy; changes to it count only once it is assigned back to st.
  json rec = st.value("connection", json());
  const bool has_rec = rec.is_object();

  // Puts the agent's own settings back but keeps the record and the backup, so that the agent can
  // be reconnected later. It needs neither a sign-in nor a route, which is why it comes before
  // target_for.
  if (route && *route == "own") {
    if (!has_rec)
      return fail("QOR_NOT_CONNECTED", name + lang::t(" has no earlier settings of its own to switch back to.", " 没有可以切换回去的原有设置。"));
    if (catalog::flag(rec, "standby")) return json{{"agent", id}, {"connection", "standby"}, {"file", f.path.string()}};
    std::string out;
    if (f.exists && util::fnv_hex(f.bytes) == catalog::str(rec, "writtenHash") && !catalog::str(rec, "backup").empty()) {
      // Untouched since connecting: the own settings are exactly the backup.
      auto b = fsx::read(c.paths.backups / catalog::str(rec, "backup"));
      if (!b) return fail("QOR_BACKUP_MISSING", lang::t("The backup taken before connecting is gone.", "连接前创建的备份已不存在。"), b.error());
      out = *b;
    } else {
      auto own = backup_doc(c.paths, *spec, rec);
      if (!own) return std::unexpected(own.error());
      std::unique_ptr<conf::Document> doc = f.doc ? std::move(f.doc) : nullptr;
      if (!doc) {
        // The file is gone, so the backup is parsed a second time as the document to edit; own is
        // still needed to look up the old values.
        auto again = backup_doc(c.paths, *spec, rec);
        if (!again) return std::unexpected(again.error());
        doc = std::move(*again);
      }
      // Touches just the settings connect wrote, so other changes made to the file since then
      // survive.
      for (const auto& item : catalog::list(rec, "items")) {
        auto key = catalog::str(item, "key");
        if (auto v = (*own)->get(key)) doc->set(key, *v);
        else doc->erase(key);
      }
      out = doc->dump();
    }
    if (auto w = write_config(f, out, rec.contains("mode") ? std::optional<unsigned>(rec["mode"].get<unsigned>()) : std::nullopt); !w)
      return std::unexpected(w.error());
    rec["standby"] = true;
    // The hash now describes the restored text, so disconnect can still tell whether the file was
    // changed after the switch.
    rec["writtenHash"] = util::fnv_hex(out);
    st["connection"] = rec;
    return json{{"agent", id}, {"connection", "standby"}, {"file", f.path.string()}};
  }

  // Reconnecting without a route keeps the recorded one; a first connection uses qor.
  std::string target_route = route.value_or(has_rec ? catalog::str(rec, "route", "qor") : "qor");
  auto t = target_for(c, *spec, target_route, opts);
  if (!t) return std::unexpected(t.error());

  std::unique_ptr<conf::Document> doc;
  if (f.doc) {
    // f.doc is empty from here on. The steps below use only f.exists, f.bytes and f.path.
    doc = std::move(f.doc);
  } else if (has_rec) {
    // The file was deleted after connecting: start again from what was there before.
    auto b = backup_doc(c.paths, *spec, rec);
    if (!b) return std::unexpected(b.error());
    doc = std::move(*b);
  } else {
    doc = empty_doc(*spec);
  }
  if (!doc) return fail("QOR_INTERNAL", "cannot create the configuration document");

  // Runs for the first connection only. A backup taken on a reconnect would contain values written
  // by qor and replace the original settings.
  if (!has_rec) {
    rec = json::object();
    rec["existed"] = f.exists;
    rec["backup"] = nullptr;
    if (f.exists) {
      std::string bname = id + "." + std::to_string(util::now_ms()) + ".bak";
      // The mode of the original goes into the record for restoring it. The backup itself is owner
      // only, because the configuration may hold keys.
      unsigned mode = fsx::mode_of(f.path).value_or(0644);
      if (auto w = fsx::write_atomic(c.paths.backups / bname, f.bytes, 0600); !w)
        return fail("QOR_WRITE_FAILED", lang::t("Could not take a backup before connecting.", "连接前无法创建备份。"), w.error());
      rec["backup"] = bname;
      rec["mode"] = mode;
    }
    bool had_own = false;
    for (const auto& w : catalog::list(*spec, "writes")) {
      auto now = doc->get(catalog::str(w, "key"));
      auto want = wanted_value(c.paths, *spec, w, *t);
      // Notes whether connecting replaces something: a setting with a different value, or one that
      // has to be cleared and is present.
      if (now && (want.is_null() || *now != want)) had_own = true;
    }
    rec["hadOwn"] = had_own;
  }

  json items = json::array();
  for (const auto& w : catalog::list(*spec, "writes")) {
    auto key = catalog::str(w, "key");
    auto want = wanted_value(c.paths, *spec, w, *t);
    json item{{"key", key}, {"kind", w["kind"]}, {"group", w["group"]}};
    if (want.is_null()) {
      doc->erase(key);
      item["value"] = nullptr;
    } else {
      doc->set(key, want);
      // For a key the record gets a fingerprint and a preview instead of the value, so the key
      // does not end up in the state.
      if (catalog::str(w, "kind") == "key") {
        item["secret"] = true;
        item["hash"] = account::fingerprint(want.get<std::string>());
        item["preview"] = account::preview(want.get<std::string>());
      } else {
        item["value"] = want;
      }
    }
    items.push_back(item);
  }

  json owned = json::array();
  for (const auto& o : catalog::list(*spec, "owned")) {
    auto oname = catalog::str(o, "name");
    // The helper is run as a program and needs the execute bit. Owned files are written before the
    // configuration, so the path in it already leads to a script.
    unsigned mode = catalog::str(o, "kind") == "helper" ? 0700 : 0600;
    if (auto w = fsx::write_atomic(owned_path(c.paths, *spec, oname), owned_content(c.paths, *spec, o, *t), mode); !w)
      return fail("QOR_WRITE_FAILED", lang::t("Could not write a file under setup.", "无法写入 setup 下的文件。"), w.error());
    owned.push_back(oname);
  }

  std::string out = doc->dump();
  std::optional<unsigned> mode;
  // Needed when the file was deleted after connecting. For a file that exists, write_config looks
  // up the mode itself.
  if (!f.exists && rec.contains("mode")) mode = rec["mode"].get<unsigned>();
  if (auto w = write_config(f, out, mode); !w) return std::unexpected(w.error());

  rec["route"] = t->route;
  rec["at"] = util::now_ms();
  rec["standby"] = false;
  rec["items"] = items;
  rec["owned"] = owned;
  rec["keySource"] = t->key_source;
  rec["models"] = t->models;
  rec["revision"] = t->revision;
  // Lets a later disconnect recognise a file nobody has touched and restore the backup whole,
  // instead of setting by setting.
  rec["writtenHash"] = util::fnv_hex(out);
  st["connection"] = rec;
  return json{{"agent", id}, {"connection", "connected"}, {"file", f.path.string()}};
}

// Restores the earlier settings as far as the file still holds what connect wrote, removes the
// owned files and drops the record. The result lists notes and, under "kept", the settings left
// alone because they were changed.
Result<json> disconnect(Ctx& c, const std::string& id) {
  const json* spec = catalog::agent(id);
  if (!spec || !c.state["agents"].contains(id))
    return fail("QOR_UNKNOWN_AGENT", lang::t("qor does not know the agent ", "qor 不认识代理 ") + id);
  json& st = agent_state(c.state, id);
  const auto name = catalog::str(*spec, "name");
  auto f = read_file(c.paths, *spec);
  auto status = derive(c, *spec, f);
  json rec = st.value("connection", json());
  if (status.connection == "unreadable") return std::unexpected(unreadable_failure(f));
  if (status.connection == "foreign")
    return fail("QOR_NOT_MANAGED", name + lang::t(" was connected by the qor command line, not by the desktop program.", " 是由 qor 命令行连接的，不归桌面程序管理。"),
                lang::t("Run `qor disconnect` in a terminal, or take the connection over first.", "请在终端运行 `qor disconnect`，或先接管该连接。"));
  if (!rec.is_object()) return fail("QOR_NOT_CONNECTED", name + lang::t(" is not connected.", " 未连接。"));

  json notes = disconnect_notes(*spec);
  json kept = json::array();
  const auto backup = catalog::str(rec, "backup");
  const bool existed = catalog::flag(rec, "existed");
  const unsigned mode = rec.contains("mode") ? rec["mode"].get<unsigned>() : 0644u;

  if (status.connection == "overridden") {
    // Another program owns these settings now; restoring ours would undo its change.
    notes.push_back(json{{"key", "setup.note.leftAsIs"},
                         {"text", name + lang::t("'s settings were rewritten by another program and are left as they are.", " 的设置已被其他程序改写，保持原样。")}});
  } else if (!f.exists || util::fnv_hex(f.bytes) == catalog::str(rec, "writtenHash")) {
    // The file is untouched or gone, so the backup goes back byte for byte with its old mode.
    // Without a backup, a file that connect created is deleted.
    if (!backup.empty()) {
      auto b = fsx::read(c.paths.backups / backup);
      if (!b) return fail("QOR_BACKUP_MISSING", lang::t("The backup taken before connecting is gone.", "连接前创建的备份已不存在。"), b.error());
      if (auto w = fsx::write_atomic(f.path, *b, mode); !w)
        return fail("QOR_WRITE_FAILED", lang::t("Could not restore the configuration file.", "无法还原配置文件。"), w.error());
    } else if (f.exists && !existed) {
      fsx::remove_file(f.path);
    }
  } else {
    // Edited since connecting: put back what was there before for the settings that still
    // hold what qor wrote, and keep the ones the user changed.
    auto own = backup_doc(c.paths, *spec, rec);
    if (!own) return std::unexpected(own.error());
    // On standby the settings no longer match the record, since they are the agent's own. Without
    // this flag they would all be reported as kept.
    bool standby = catalog::flag(rec, "standby");
    for (const auto& item : catalog::list(rec, "items")) {
      auto key = catalog::str(item, "key");
      auto now = f.doc->get(key);
      if (!standby && !item_matches(item, now)) {
        kept.push_back(key);
        continue;
      }
      // A setting absent before connecting is erased rather than left at the written value.
      if (auto v = (*own)->get(key)) f.doc->set(key, *v);
      else f.doc->erase(key);
    }
    // A file that connect created disappears again once nothing is left in it. If the user added
    // settings, it stays with those.
    if (!existed && f.doc->empty()) {
      fsx::remove_file(f.path);
    } else if (auto w = write_config(f, f.doc->dump(), std::nullopt); !w) {
      return std::unexpected(w.error());
    }
  }
  // Cleanup waits until the file has been dealt with. The failures above return first, so the
  // backup and the record are still there for another attempt.
  remove_owned(c.paths, *spec, rec);
  if (!backup.empty()) fsx::remove_file(c.paths.backups / backup);
  // derive takes anything but an object as no connection, so null ends it.
  st["connection"] = nullptr;
  json out{{"notes", notes}};
  if (!kept.empty()) out["kept"] = kept;
  return out;
}

}  // namespace qor::dev::connection
