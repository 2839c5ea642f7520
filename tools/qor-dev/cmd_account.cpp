/*
 * Signs a user in, with a key from standard input or through a simulated browser exchange, and
 * signs out again. Both sign-in paths settle the outcome first, then take the state lock and save,
 * so waits and refusals leave the saved account untouched. No real browser answer is read:
 * QOR_DEV_LOGIN picks the ending.
 */
#include "cmd_account.hpp"

#include <chrono>
#include <random>
#include <thread>

#include "account.hpp"
#include "catalog.hpp"
#include "lang.hpp"
#include "state_store.hpp"
#include "util.hpp"

namespace qor::dev::cmd {

namespace {

std::string random_text(size_t n) {
  static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  std::random_device rd;
  std::mt19937_64 gen(rd());
  // The bounds are inclusive and sizeof counts the closing NUL: 57 characters make sizeof 58, so
  // the highest index is 56 and the NUL is never picked.
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
  std::string s;
  for (size_t i = 0; i < n; ++i) s += alphabet[pick(gen)];
  return s;
}

// envOverride tells the caller that QOR_API_KEY is set, in which case it, not the login just
// saved, is the key in use.
json login_answer() { return json{{"envOverride", util::env("QOR_API_KEY").has_value()}}; }

Result<json> login_with_key(Run& run) {
  std::string key = run.input();
  // One trailing line end is how a pasted or piped key usually arrives.
  if (key.size() >= 2 && key.compare(key.size() - 2, 2, "\r\n") == 0) key.resize(key.size() - 2);
  else if (!key.empty() && key.back() == '\n') key.pop_back();
  if (key.empty())
    return fail("QOR_KEY_MALFORMED", lang::t("No key arrived on standard input.", "标准输入中没有密钥。"),
                lang::t("Paste the key from the console's Keys page.", "请粘贴控制台“密钥”页面中的密钥。"));
  // The form is checked before the wait, so a malformed key is answered at once; a refused key is
  // answered only after it, as if the gateway had been asked.
  if (auto ok = account::check_form(key); !ok) return std::unexpected(ok.error());
  util::pause(500);
  if (account::refused(key)) return std::unexpected(account::refused_failure());
  auto lock = state_store::Lock::take(run.paths, true);
  if (!lock) return fail("QOR_STATE", lock.error());
  if (auto s = account::save(run.paths, key, lang::t("Key ending ", "尾号 ") + key.substr(key.size() - 4) + lang::t("", " 的密钥")); !s)
    return std::unexpected(s.error());
  return login_answer();
}

Result<json> login_with_browser(Run& run, bool json_mode) {
  auto code = random_text(4) + "-" + random_text(4);
  auto url = catalog::console_origin() + "/console/authorize?code=" + code + "&client=qor-desktop";
  auto say = [&](const char* event) {
    if (json_mode) envelope::progress(json{{"event", event}, {"url", url}});
  };
  if (json_mode) say("authorize");
  else envelope::emit(lang::t("Open this address to sign in: ", "请打开此地址登录：") + url);
  // Any value besides hang, fail and expire ends in success. hang never reaches the lock below, so
  // a caller that kills it leaves no lock behind.
  auto mode = util::env("QOR_DEV_LOGIN").value_or("succeed");
  if (mode == "hang") {
    // Waits for a browser that never answers; only the caller's limit ends this.
    while (true) std::this_thread::sleep_for(std::chrono::seconds(60));
  }
  for (int i = 0; i < 4; ++i) {
    util::pause(1000);
    say("waiting");
  }
  if (mode == "fail")
    return fail("QOR_LOGIN_DENIED", lang::t("The sign-in was declined in the browser.", "已在浏览器中拒绝登录。"),
                lang::t("Try again, or sign in with a key.", "请重试，或使用密钥登录。"));
  if (mode == "expire")
    return fail("QOR_LOGIN_EXPIRED", lang::t("The sign-in address expired before it was used.", "登录地址在使用前已过期。"),
                lang::t("Start the sign-in again.", "请重新开始登录。"));
  auto lock = state_store::Lock::take(run.paths, true);
  if (!lock) return fail("QOR_STATE", lock.error());
  // Signing in again renews the same key; a first sign-in gets a new one.
  std::string key, name = lang::t("Browser sign-in", "浏览器登录");
  // The saved name is kept along with the key; the default name serves a first sign-in or a saved
  // key without one.
  if (auto saved = account::saved(run.paths)) {
    key = saved->value;
    if (saved->name) name = *saved->name;
  } else {
    key = catalog::key_prefix() + "web" + random_text(24);
  }
  if (auto s = account::save(run.paths, key, name); !s) return std::unexpected(s.error());
  return login_answer();
}

}  // namespace

Result<json> login(Run& run) {
  // No positional is accepted, so a key typed as an argument is a usage error; it has to come
  // through standard input.
  if (auto ok = args::check(run.args, {{"json"}, {"with-key"}}, 0, 0, "qor login [--json] [--with-key < key]"); !ok)
    return std::unexpected(ok.error());
  // --with-key wins over --json, which changes nothing on that path because no progress is
  // reported there.
  if (args::has(run.args, "with-key")) return login_with_key(run);
  return login_with_browser(run, args::has(run.args, "json"));
}

Result<json> logout(Run& run) {
  if (auto ok = args::check(run.args, {{"json"}}, 0, 0, "qor logout [--json]"); !ok) return std::unexpected(ok.error());
  auto lock = state_store::Lock::take(run.paths, true);
  if (!lock) return fail("QOR_STATE", lock.error());
  // Signing out with nothing saved is not an error; the answer carries what remove reports.
  bool had = account::remove(run.paths);
  return json{{"signedOut", had}};
}

}  // namespace qor::dev::cmd
