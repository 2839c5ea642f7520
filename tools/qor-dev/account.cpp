/*
 * Decides which API key is in force, from the environment or the credentials file, checks its form
 * and describes it for display. The other functions build on current(), which falls back to
 * saved(), and save() writes the fields that saved() reads back. record() combines that key with
 * the account data in the state, and its output carries only a shortened key. Nothing is cached,
 * so each call reads the environment or file again.
 */
#include "account.hpp"

#include <cmath>

#include "catalog.hpp"
#include "fsx.hpp"
#include "lang.hpp"
#include "state_store.hpp"
#include "util.hpp"

namespace qor::dev::account {

// A file that fails to load, holds no object or has an empty key counts as signed out. An empty
// keyName becomes no name.
std::optional<Key> saved(const Paths& p) {
  auto c = state_store::load_json(p.credentials, json());
  if (!c || !c->is_object()) return std::nullopt;
  auto key = catalog::str(*c, "key");
  if (key.empty()) return std::nullopt;
  Key k{key, "file", std::nullopt};
  if (auto n = catalog::str(*c, "keyName"); !n.empty()) k.name = n;
  return k;
}

std::optional<Key> current(const Paths& p) {
  if (auto env = util::env("QOR_API_KEY")) return Key{util::trim(*env), "env", std::nullopt};
  return saved(p);
}

std::string preview(std::string_view key) {
  // Up to 12 bytes, only the first three show, so a short key is not mostly revealed.
  if (key.size() <= 12) return std::string(key.substr(0, std::min<size_t>(3, key.size()))) + "…";
  return std::string(key.substr(0, 6)) + "…" + std::string(key.substr(key.size() - 4));
}

std::string fingerprint(std::string_view key) { return util::fnv_hex(key); }

Result<void> check_form(std::string_view key) {
  auto hint = lang::t("Copy the key again from the console's Keys page; it is one line that starts with ",
                      "请从控制台的“密钥”页面重新复制；密钥只有一行，以 ") +
              catalog::key_prefix() + lang::t("", " 开头");
  // Checked before the general character test below, so a bad paste gets its own message.
  for (char c : key)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
      return fail("QOR_KEY_MALFORMED", lang::t("The key contains spaces or line breaks.", "密钥中含有空格或换行。"), hint);
  auto prefix = catalog::key_prefix();
  if (key.rfind(prefix, 0) != 0)
    return fail("QOR_KEY_MALFORMED", lang::t("A QorAI key starts with ", "QorAI 密钥以 ") + prefix + lang::t(".", " 开头。"), hint);
  auto rest = key.substr(prefix.size());
  // Counts only what follows the prefix: 15 characters fail, 16 pass.
  if (rest.size() < 16)
    return fail("QOR_KEY_MALFORMED", lang::t("The key is too short.", "密钥太短。"), hint);
  for (char c : rest)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return fail("QOR_KEY_MALFORMED", lang::t("The key contains characters a QorAI key never has.", "密钥中含有 QorAI 密钥不会出现的字符。"), hint);
  return {};
}

bool refused(std::string_view key) { return util::contains(util::lower(key), "revoked"); }

Failure refused_failure() {
  return Failure{"QOR_KEY_INVALID", lang::t("The gateway refused this key.", "网关拒绝了此密钥。"),
                 lang::t("Create a new key in the console, or sign in through the browser.", "请在控制台创建新密钥，或通过浏览器登录。")};
}

json record(const Paths& p, const json& state) {
  auto k = current(p);
  if (!k) return nullptr;
  const json& a = state.contains("account") ? state["account"] : json::object();
  json r;
  std::string check = catalog::str(a, "check", "ok");
  // Overrides whatever check result the state holds.
  if (refused(k->value)) check = "rejected";
  r["check"] = check;
  json expires = a.value("expiresAt", json());
  if (expires.is_number()) {
    double secs = expires.get<double>();
    double now = static_cast<double>(util::now_ms()) / 1000.0;
    // Floor keeps expired keys negative: 36 hours left gives 1, one hour past gives -1.
    r["daysLeft"] = static_cast<long long>(std::floor((secs - now) / 86400.0));
    r["expiresAt"] = static_cast<long long>(secs);
  } else {
    r["daysLeft"] = nullptr;
    r["expiresAt"] = nullptr;
  }
  r["balance"] = a.value("balance", json());
  r["keyAvailable"] = a.value("keyAvailable", json());
  r["unlimited"] = catalog::flag(a, "unlimited");
  r["keyUsed"] = a.value("keyUsed", json());
  r["keyPreview"] = preview(k->value);
  r["keyName"] = k->name ? json(*k->name) : json();
  r["source"] = k->source;
  return r;
}

Result<void> save(const Paths& p, std::string_view key, std::string_view name) {
  json c;
  c["key"] = key;
  c["keyName"] = name;
  c["savedAt"] = util::now_ms();
  // Owner only: the file holds the secret.
  return state_store::save_json(p.credentials, c, 0600);
}

// Returns whether a file existed beforehand. A key from QOR_API_KEY stays in force afterwards.
bool remove(const Paths& p) {
  bool had = fsx::is_file(p.credentials);
  fsx::remove_file(p.credentials);
  return had;
}

}  // namespace qor::dev::account
