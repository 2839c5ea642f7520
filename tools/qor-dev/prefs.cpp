/*
 * Shows an agent's preferences and changes one of them, working from the field list in its spec
 * and the document parsed from its file. A field's `file` names the document key, and option
 * values are translated to what the file holds and back. set validates first, edits the document
 * in memory, looks for conflicts in the result, and then writes the file unless it is a dry run. A
 * model change also updates the connection record in the state, which is left to the caller to
 * save.
 */
#include "prefs.hpp"

#include "catalog.hpp"
#include "fsx.hpp"
#include "lang.hpp"
#include "util.hpp"

namespace qor::dev::prefs {

namespace {

// What the file holds for an option: its `file` entry if it has one, else the option's own value.
// {"value": "on", "file": true} is written as true.
json file_value(const json& option) { return option.contains("file") ? option["file"] : option["value"]; }

json reason_of(const json& j, std::string_view key) {
  if (!j.contains(std::string(key)) || j[std::string(key)].is_null()) return nullptr;
  return json{{"text", lang::pick(j[std::string(key)])}};
}

// Maps the file back to an option. No document or no key means "default", a match gives the
// option's value, and the rest is "custom": if "on" is the one option and is stored as true, a 7
// in the file gives "custom".
std::string selected_value(const json& field, const conf::Document* doc) {
  if (!doc) return "default";
  auto v = doc->get(catalog::str(field, "file"));
  if (!v) return "default";
  // "default" stands for an absent key, so it is not compared with a value that is present.
  for (const auto& o : catalog::list(field, "options"))
    if (o["value"] != "default" && file_value(o) == *v) return catalog::str(o, "value");
  return "custom";
}

// The conflicts that a file would have after a change of `changed_key`.
json conflicts_in(const json& spec, const conf::Document& doc, const std::string& changed_key) {
  json out = json::array();
  for (const auto& field : catalog::list(spec, "fields")) {
    auto sel = selected_value(field, &doc);
    for (const auto& o : catalog::list(field, "options")) {
      if (o["value"] != sel) continue;
      for (const auto& rule : catalog::list(o, "conflicts")) {
        auto when = catalog::str(rule, "whenKey");
        // A rule links this field's key with `whenKey`; it matters here if the change touched
        // either side.
        if (catalog::str(field, "file") != changed_key && when != changed_key) continue;
        auto now = doc.get(when);
        if (!now || *now != rule["equals"]) continue;
        // Say field A has a rule on key b: changing A reports the rule's own label and value for
        // b, while changing b reports A and its chosen option below.
        json conflict{{"label", lang::pick(rule["label"])}, {"value", conf::display(rule["value"])}, {"reason", reason_of(rule, "reason")}};
        // Seen from the other side, the conflicting setting is the field itself.
        if (when == changed_key && catalog::str(field, "file") != changed_key)
          conflict = json{{"label", lang::pick(field["label"])}, {"value", lang::pick(o["label"])}, {"reason", reason_of(rule, "reason")}};
        out.push_back(conflict);
      }
    }
  }
  return out;
}

}  // namespace

json fields(const json& spec, const conf::Document* doc) {
  json out = json::array();
  for (const auto& field : catalog::list(spec, "fields")) {
    auto sel = selected_value(field, doc);
    json options = json::array();
    for (const auto& o : catalog::list(field, "options")) {
      options.push_back(json{{"value", o["value"]},
                             {"label", lang::pick(o["label"])},
                             {"supported", o.value("supported", true)},
                             {"reason", reason_of(o, "reason")},
                             {"note", o.contains("note") ? json(lang::pick(o["note"])) : json()},
                             {"risk", catalog::str(o, "risk", "normal")}});
    }
    if (sel == "custom") {
      // "custom" comes back only when a document exists and holds the key, so `doc` and `v` can
      // both be dereferenced.
      auto v = doc->get(catalog::str(field, "file"));
      // The hand-made value gets an entry of its own, so the current value appears among the
      // options. It exists in this answer alone; set looks choices up in the spec.
      options.push_back(json{{"value", "custom"},
                             {"label", lang::t("Custom: ", "自定义：") + conf::display(*v)},
                             {"supported", false},
                             {"reason", json{{"text", lang::t("Set by hand in the file; qor does not offer it.", "在文件中手动设置，qor 不提供此选项。")}}},
                             {"note", nullptr},
                             {"risk", "normal"}});
    }
    // `resolved` is passed on just while the field stands at its default; otherwise it is null.
    out.push_back(json{{"key", field["key"]},
                       {"label", lang::pick(field["label"])},
                       {"description", lang::pick(field["description"])},
                       {"value", sel},
                       {"resolved", sel == "default" ? field.value("resolved", json()) : json()},
                       {"applies", field["applies"]},
                       {"editable", field.value("editable", true)},
                       {"reason", reason_of(field, "reason")},
                       {"options", options}});
  }
  return out;
}

// Changes one setting in the agent's file. Each refusal returns before the write, so the file and
// the connection record stay as they were.
Result<json> set(connection::Ctx& c, const std::string& id, const std::string& key, const std::string& value, bool dry_run) {
  const json* spec = catalog::agent(id);
  if (!spec || !c.state["agents"].contains(id))
    return fail("QOR_UNKNOWN_AGENT", lang::t("qor does not know the agent ", "qor 不认识代理 ") + id);
  const auto name = catalog::str(*spec, "name");
  auto f = connection::read_file(c.paths, *spec);
  auto status = connection::derive(c, *spec, f);
  // "connected-edited" passes too, so edits in the file do not lock the preferences.
  if (status.connection != "connected" && status.connection != "connected-edited") {
    std::string why = status.connection == "outdated" ? lang::t(" has pending updates; update the connection first.", " 有待更新的设置，请先更新连接。")
                      : status.connection == "broken-file" || status.connection == "broken-helper" ? lang::t(" needs a repair first.", " 需要先修复。")
                      : status.connection == "overridden" ? lang::t("'s settings were rewritten by another program.", " 的设置已被其他程序改写。")
                                                          : lang::t(" is not connected by qor.", " 未由 qor 连接。");
    return fail("QOR_PREF_LOCKED", name + why);
  }
  json& rec = c.state["agents"][id]["connection"];
  std::string file_key, applies;
  json new_value;
  if (key == "model") {
    if (!catalog::flag(*spec, "modelSelectable"))
      return fail("QOR_PREF_LOCKED", lang::t("The model of ", "") + name + lang::t(" cannot be chosen here.", " 的模型无法在此选择。"));
    // The models on offer depend on the route the connection was made with; a record without one
    // counts as "qor".
    auto t = connection::target_for(c, *spec, catalog::str(rec, "route", "qor"));
    if (!t) return std::unexpected(t.error());
    if (std::find(t->models.begin(), t->models.end(), value) == t->models.end())
      return fail("QOR_MODEL_UNKNOWN", lang::t("The model ", "模型 ") + value + lang::t(" is not offered on this route.", " 不在此线路上提供。"),
                  lang::t("Run `qor desktop models` to see the models you can use.", "运行 `qor desktop models` 查看可用模型。"));
    for (const auto& w : catalog::list(*spec, "writes"))
      if (catalog::str(w, "kind") == "model") {
        // The new model goes into the target first, so that wanted_value is given it and the
        // result has the form the connection code asks for.
        t->model = value;
        file_key = catalog::str(w, "key");
        new_value = connection::wanted_value(c.paths, *spec, w, *t);
      }
    if (file_key.empty()) return fail("QOR_PREF_LOCKED", name + lang::t(" has no model setting.", " 没有模型设置。"));
    applies = "new-session";
  } else {
    const json* field = nullptr;
    for (const auto& fs : catalog::list(*spec, "fields"))
      if (fs["key"] == key) field = &fs;
    if (!field) return fail("QOR_PREF_UNKNOWN", name + lang::t(" has no preference named ", " 没有名为 ") + key + lang::t(".", " 的偏好设置。"));
    if (!field->value("editable", true)) {
      auto r = reason_of(*field, "reason");
      return fail("QOR_PREF_LOCKED", lang::pick((*field)["label"]) + lang::t(" cannot be changed.", " 无法更改。"),
                  r.is_null() ? std::optional<std::string>() : std::optional<std::string>(r["text"].get<std::string>()));
    }
    const json* option = nullptr;
    for (const auto& o : catalog::list(*field, "options"))
      if (o["value"] == value) option = &o;
    if (!option)
      return fail("QOR_PREF_INVALID", value + lang::t(" is not a choice of ", " 不是 ") + lang::pick((*field)["label"]) +
                                          lang::t(".", " 的可选项。"));
    if (!option->value("supported", true)) {
      auto r = reason_of(*option, "reason");
      return fail("QOR_PREF_UNSUPPORTED", lang::pick((*option)["label"]) + lang::t(" is not supported here.", " 在此不受支持。"),
                  r.is_null() ? std::optional<std::string>() : std::optional<std::string>(r["text"].get<std::string>()));
    }
    file_key = catalog::str(*field, "file");
    // Null marks the default and leads to erasing the key below, since a missing key is what reads
    // back as "default".
    new_value = value == "default" ? json() : file_value(*option);
    // An option may state its own `applies`, which wins over the field's.
    applies = catalog::str(*option, "applies", catalog::str(*field, "applies"));
  }

  if (new_value.is_null()) f.doc->erase(file_key);
  else f.doc->set(file_key, new_value);
  // Runs on the edited document, so it describes the file after the change. Conflicts are
  // reported; they do not stop the write.
  json out{{"conflicts", conflicts_in(*spec, *f.doc, file_key)}, {"applies", applies}};
  // A dry run ends here with its answer: the edit was made to the document in memory and not to
  // the file.
  if (dry_run) {
    out["dryRun"] = true;
    return out;
  }
  auto bytes = f.doc->dump();
  // Keeps the permissions the file has; if they cannot be read, it gets 0600.
  auto w = fsx::write_atomic(f.path, bytes, fsx::mode_of(f.path).value_or(0600));
  if (!w) return fail("QOR_WRITE_FAILED", lang::t("Could not write the configuration file.", "无法写入配置文件。"), w.error());
  if (key == "model") {
    // The model is one of the connection's own settings: record the new value so the
    // connection stays intact and disconnecting still restores the file exactly.
    for (auto& item : rec["items"])
      if (catalog::str(item, "kind") == "model") item["value"] = new_value;
    // Moves the recorded hash along only if the file matched it before this change. A file edited
    // since then keeps the old hash, so the mismatch stays on record.
    if (util::fnv_hex(f.bytes) == catalog::str(rec, "writtenHash")) rec["writtenHash"] = util::fnv_hex(bytes);
  }
  return out;
}

}  // namespace qor::dev::prefs
