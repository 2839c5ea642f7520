/*
 * Answers the diagnostic commands: a health report, the model list, a speed test and version
 * checks. Nothing here opens a network connection; results come from the saved state, the agents'
 * files and the catalog, with pauses in place of network delay. doctor and speedtest put
 * individual failures into rows of a successful answer, so the command fails only for bad
 * arguments, an unusable key in speedtest, or an error from with_world. models and speedtest share
 * usable_key as their gate.
 */
#include "cmd_gateway.hpp"

#include <cmath>
#include <unistd.h>

#include <cstdio>

#include "account.hpp"
#include "agent_view.hpp"
#include "catalog.hpp"
#include "lang.hpp"
#include "routes.hpp"
#include "util.hpp"

namespace qor::dev::cmd {

namespace {

// Two decimals, so 2 becomes $2.00. snprintf cuts a huge amount to the buffer instead of
// overrunning it.
std::string money(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "$%.2f", v);
  return buf;
}

// Builds one row of the doctor report. hint is left out when there is none, while agent is always
// present and is null for rows that concern no single agent.
json check(std::string id, std::string status, std::string group, std::string message, std::optional<std::string> hint = {},
           json agent = nullptr) {
  json c{{"id", std::move(id)}, {"status", std::move(status)}, {"group", std::move(group)}, {"message", std::move(message)}};
  if (hint) c["hint"] = *hint;
  c["agent"] = agent;
  return c;
}

// The order sets which problem is named: no key, then a refused one, then an unreachable gateway.
// A refused key is therefore reported as refused even if the state says unverified.
Result<account::Key> usable_key(const connection::Ctx& c) {
  auto key = account::current(c.paths);
  if (!key)
    return fail("QOR_NOT_SIGNED_IN", lang::t("Sign in to QorAI first.", "请先登录 QorAI。"), lang::t("Run `qor login`.", "运行 `qor login`。"));
  if (account::refused(key->value) || catalog::str(c.state["account"], "check") == "rejected") return std::unexpected(account::refused_failure());
  if (catalog::str(c.state["account"], "check") == "unverified")
    return fail("QOR_GATEWAY_UNREACHABLE", lang::t("The gateway cannot be reached.", "无法连接网关。"),
                lang::t("Check your network connection and try again.", "请检查网络连接后重试。"));
  return *key;
}

// Turns a connection status into a report row. A status not listed here, such as that of an agent
// with no connection, gives null and the caller drops it. problem must be an object, because
// value() throws on other types.
json agent_check(const json& spec, const connection::Status& s, const json& problem) {
  const auto id = catalog::str(spec, "id");
  const auto name = catalog::str(spec, "name");
  std::string status, msg;
  std::optional<std::string> hint;
  const auto& st = s.connection;
  // In these branches the commas join several assignments into one statement; a semicolon between
  // them would end the if and break the else chain.
  if (st == "connected") status = "ok", msg = name + lang::t(" is connected through qor.", " 已通过 qor 连接。");
  else if (st == "foreign") status = "ok", msg = name + lang::t(" was connected by the qor command line.", " 由 qor 命令行连接。");
  else if (st == "standby") status = "ok", msg = name + lang::t(" uses its own settings; the gateway is on standby.", " 正在使用自己的设置，网关处于待命状态。");
  else if (st == "connected-edited")
    status = "warn", msg = lang::t("Some settings of ", "") + name + lang::t(" were changed by hand.", " 的部分设置被手动修改。"),
    hint = lang::t("Repair the connection to write them again, or keep your changes.", "修复连接可重新写入，也可保留你的修改。");
  else if (st == "outdated")
    status = "warn", msg = name + lang::t("'s connection is out of date (", " 的连接已过时（") + s.outdated.value_or("models") + lang::t(").", "）。"),
    hint = lang::t("Update the connection.", "请更新连接。");
  else if (st == "broken-helper")
    status = "fail", msg = lang::t("The key helper of ", "") + name + lang::t(" is missing.", " 的密钥辅助程序丢失。"), hint = lang::t("Repair the connection.", "请修复连接。");
  else if (st == "broken-file")
    status = "fail", msg = name + lang::t("'s configuration file is gone.", " 的配置文件已不存在。"), hint = lang::t("Repair the connection.", "请修复连接。");
  else if (st == "overridden")
    status = "fail", msg = lang::t("Another program rewrote ", "其他程序改写了 ") + name + lang::t("'s settings.", " 的设置。"),
    hint = lang::t("Reconnect to use the gateway again.", "重新连接即可再次使用网关。");
  else if (st == "unreadable")
    status = "fail", msg = problem.value("message", name + lang::t("'s configuration cannot be read.", " 的配置无法读取。")),
    hint = problem.value("hint", std::string());
  else return nullptr;
  json c = check("setup." + id, status, "tools", msg, hint, id);
  // The same status in machine-readable form, so a reader need not parse the message. outdated is
  // null unless derive set a reason.
  c["setup"] = json{{"connection", st}, {"outdated", s.outdated ? json(*s.outdated) : json()}};
  return c;
}

bool node_on_path() {
  auto path = util::env("PATH");
  if (!path) return false;
  // Empty PATH entries are skipped instead of being read as the current directory, and node must
  // be executable, not merely present.
  for (const auto& dir : util::split(*path, ':'))
    if (!dir.empty() && ::access((fs::path(dir) / "node").c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace

// Collects the rows in a fixed order: account, tools, agents, gateway, routes and clock. A failed
// check adds a row and the rest still run.
Result<json> doctor(Run& run) {
  if (auto ok = args::check(run.args, {}, 0, 0, "qor desktop doctor"); !ok) return std::unexpected(ok.error());
  util::pause(900);
  return with_world(run, false, [&](connection::Ctx& c) -> Result<json> {
    json checks = json::array();
    const json& acc = c.state["account"];
    auto key = account::current(c.paths);
    auto record = account::record(c.paths, c.state);
    // Without a key the other account rows would have nothing to describe, so this one stands for
    // them all.
    if (!key) {
      checks.push_back(check("account.signin", "fail", "account", lang::t("Nobody is signed in to QorAI.", "尚未登录 QorAI。"),
                             lang::t("Sign in so connected agents can use the gateway.", "登录后，已连接的代理才能使用网关。")));
    } else {
      // A key without a name is shown by its preview instead.
      auto who = key->name.value_or(account::preview(key->value));
      checks.push_back(check("account.signin", "ok", "account",
                             key->source == "env" ? lang::t("Using the key in QOR_API_KEY (", "正在使用 QOR_API_KEY 中的密钥（") + account::preview(key->value) + lang::t(").", "）。")
                                                  : lang::t("Signed in as ", "已登录：") + who + lang::t(" (", "（") + account::preview(key->value) + lang::t(").", "）。")));
      // The ladder gives exactly one account.key row, with the worst news first: expiry is looked
      // at only when the key is neither rejected nor unverified. 7 days left warns and 8 does not;
      // a negative count is shown as 0.
      auto chk = record["check"].get<std::string>();
      if (chk == "rejected")
        checks.push_back(check("account.key", "fail", "account", lang::t("The gateway refused the key.", "网关拒绝了该密钥。"),
                               lang::t("Sign in again or create a new key.", "请重新登录或创建新密钥。")));
      else if (chk == "unverified")
        checks.push_back(check("account.key", "warn", "account", lang::t("The key could not be checked.", "无法验证该密钥。"),
                               lang::t("The gateway did not answer; checks run again when it does.", "网关没有响应；恢复后会再次检查。")));
      else if (record["daysLeft"].is_number() && record["daysLeft"].get<long long>() <= 7)
        checks.push_back(check("account.key", "warn", "account",
                               lang::t("The key expires in ", "密钥将在 ") + std::to_string(std::max(0LL, record["daysLeft"].get<long long>())) + lang::t(" days.", " 天后过期。"),
                               lang::t("Sign in again to renew it.", "重新登录即可续期。")));
      else
        checks.push_back(check("account.key", "ok", "account", lang::t("The gateway accepts the key.", "网关接受该密钥。")));
      // A missing or non-numeric balance counts as 0 and so warns. 0.99 is low, 1.00 is not.
      double balance = acc.value("balance", json(0.0)).is_number() ? acc["balance"].get<double>() : 0.0;
      checks.push_back(balance < 1 ? check("account.balance", "warn", "account", lang::t("The balance is low: ", "余额不足：") + money(balance),
                                           lang::t("Top up in the console's wallet.", "请在控制台钱包中充值。"))
                                   : check("account.balance", "ok", "account", lang::t("Balance: ", "余额：") + money(balance)));
      // Skipped for an unlimited key, or when either figure is missing, since no share can be
      // worked out then.
      if (!catalog::flag(acc, "unlimited") && acc.value("keyAvailable", json()).is_number() && acc.value("keyUsed", json()).is_number()) {
        double avail = acc["keyAvailable"].get<double>(), used = acc["keyUsed"].get<double>();
        // The first test prevents a division by zero when both are 0. With 7 used and 3 available
        // the share is 0.7, which warns with $7.00 of $10.00; 6 and 4 give 0.6 and no row.
        if (used + avail > 0 && used / (used + avail) > 0.6)
          checks.push_back(check("account.allowance", "warn", "account",
                                 lang::t("This key has spent ", "此密钥已花费 ") + money(used) + lang::t(" of its ", "，额度共 ") + money(used + avail) + lang::t(" allowance.", "。"),
                                 lang::t("Raise the key's allowance in the console if you need more.", "如需更多额度，请在控制台提高该密钥的额度。")));
      }
      // Signing in again would seem to have no effect while the variable hides the saved key,
      // hence the warning.
      if (key->source == "env" && account::saved(c.paths))
        checks.push_back(check("account.env", "warn", "account", lang::t("QOR_API_KEY takes precedence over your sign-in.", "QOR_API_KEY 优先于你的登录。"),
                               lang::t("Unset QOR_API_KEY to use the saved sign-in.", "取消设置 QOR_API_KEY 即可使用已保存的登录。")));
    }

    checks.push_back(check("tools.qor", "ok", "tools", "qor " + catalog::tool_version()));
    // The PATH search must succeed, and either the state or QOR_DEV_NO_NODE can still make Node.js
    // appear missing. A state without the node entry counts as true.
    bool node = node_on_path() && c.state.value("node", true) && !util::env_flag("QOR_DEV_NO_NODE");
    checks.push_back(node ? check("tools.node", "ok", "tools", lang::t("Node.js is on PATH.", "已在 PATH 中找到 Node.js。"))
                          : check("tools.node", "warn", "tools", lang::t("Node.js is not on PATH.", "PATH 中没有 Node.js。"),
                                  lang::t("Agents installed with npm need Node.js.", "通过 npm 安装的代理需要 Node.js。")));
    for (auto it = c.state["agents"].begin(); it != c.state["agents"].end(); ++it) {
      const json* spec = catalog::agent(it.key());
      if (!spec) continue;
      // The file is read again here, so the row reflects the agent's configuration now and not
      // what the state recorded earlier.
      auto f = connection::read_file(c.paths, *spec);
      auto s = connection::derive(c, *spec, f);
      // An empty object stands in when there is no problem, to meet agent_check's need for an
      // object.
      auto ch = agent_check(*spec, s, s.problem.is_object() ? s.problem : json::object());
      if (!ch.is_null()) checks.push_back(ch);
    }

    // Only unverified means the gateway gave no answer. A rejected key still counts as reachable,
    // because a refusal is an answer.
    bool reachable = catalog::str(c.state["account"], "check") != "unverified";
    checks.push_back(reachable ? check("gateway.reach", "ok", "other", catalog::gateway_host() + lang::t(" answered in 84 ms.", " 在 84 毫秒内响应。"))
                               : check("gateway.reach", "fail", "other", lang::t("Cannot reach ", "无法连接 ") + catalog::gateway_host() + lang::t(".", "。"),
                                       lang::t("Check your network or proxy settings.", "请检查网络或代理设置。")));
    // A second pass over the agents, so that these rows come after the gateway row and not among
    // the tools.
    for (auto it = c.state["agents"].begin(); it != c.state["agents"].end(); ++it) {
      // value() returns a copy, and binding it to a const reference keeps that copy alive for this
      // iteration.
      const json& rec = it.value().value("connection", json());
      const json* spec = catalog::agent(it.key());
      // A record without a route counts as qor, the gateway itself, which is no entry in the route
      // list and cannot go missing from it.
      if (!spec || !rec.is_object() || catalog::str(rec, "route", "qor") == "qor") continue;
      if (!routes::find(c.routes, catalog::str(rec, "route")))
        checks.push_back(check("routes.missing." + it.key(), "warn", "other",
                               catalog::str(*spec, "name") + lang::t(" uses the route ", " 使用的线路 ") + catalog::str(rec, "route") + lang::t(", which no longer exists.", " 已不存在。"),
                               lang::t("Switch it to another route or back to the gateway.", "请切换到其他线路或切回网关。")));
    }
    // Having no custom routes is normal, so a count of 0 is ok too.
    checks.push_back(check("routes.file", "ok", "other", std::to_string(c.routes.size()) + lang::t(" custom routes.", " 条自定义线路。")));
    for (const auto& r : c.routes) {
      auto host = routes::host_of(catalog::str(r, "baseUrl"));
      bool local = host.rfind("10.", 0) == 0 || host.rfind("192.168.", 0) == 0 || util::contains(host, ".invalid");
      checks.push_back(local ? check("route." + catalog::str(r, "id"), "fail", "other",
                                     catalog::str(r, "name") + lang::t(" (", "（") + host + lang::t(") did not answer.", "）没有响应。"),
                                     lang::t("Check that the route's endpoint is running and reachable from here.", "请确认该线路的端点正在运行且可从本机访问。"))
                             : check("route." + catalog::str(r, "id"), "ok", "other",
                                     catalog::str(r, "name") + lang::t(" answered in ", " 在 ") +
                                         std::to_string(90 + static_cast<int>(util::unit_hash(host) * 200)) + lang::t(" ms.", " 毫秒内响应。")));
    }
    checks.push_back(check("clock", "ok", "other", lang::t("The clock is in step with the gateway.", "本机时钟与网关一致。")));
    return json{{"version", catalog::tool_version()}, {"gateway", "https://" + catalog::gateway_host()}, {"checks", checks}};
  });
}

// The list goes out only after the key check, though it comes from the catalog and does not depend
// on the key.
Result<json> models(Run& run) {
  if (auto ok = args::check(run.args, {}, 0, 0, "qor desktop models"); !ok) return std::unexpected(ok.error());
  util::pause(300);
  return with_world(run, false, [&](connection::Ctx& c) -> Result<json> {
    if (auto k = usable_key(c); !k) return std::unexpected(k.error());
    return json(catalog::models());
  });
}

// Tests up to eight models one after another, in the order given; a name given twice is tested
// twice. Only the key check and the default set need the world, so the long waits happen after
// with_world has returned.
Result<json> speedtest(Run& run) {
  if (auto ok = args::check(run.args, {}, 0, 8, "qor desktop speedtest [model …]"); !ok) return std::unexpected(ok.error());
  // A scenario may choose its own default set, so one run can meet every kind of failure.
  auto pre = with_world(run, false, [&](connection::Ctx& c) -> Result<json> {
    if (auto k = usable_key(c); !k) return std::unexpected(k.error());
    // Null when the scenario sets nothing, which the array test below takes as a sign to use the
    // catalog's own default.
    return c.state.value("speedDefault", json());
  });
  if (!pre) return pre;
  const json& speed = catalog::world()["speed"];
  // May refer into pre, so pre has to stay alive until targets has been copied out. An empty array
  // from the scenario is honoured and gives empty results.
  const json& defaults = pre->is_array() ? *pre : speed["default"];
  auto targets = run.args.positional.empty() ? defaults.get<std::vector<std::string>>() : run.args.positional;
  auto known = catalog::unique_models();
  // The hash is taken of the current minute, so runs within one minute report the same connect
  // time. A hash of 0.5 gives 70 + 35 = 105.
  double connect = 70 + std::round(util::unit_hash(std::to_string(util::now_ms() / 60000)) * 70);
  util::pause(connect);
  json results = json::array();
  for (const auto& m : targets) {
    // ok starts as false, and only the last branch sets it to true, so a new failure branch need
    // not touch it.
    json r{{"model", m}, {"ok", false}};
    // Empty for a model with no entry, which leads to the success branch unless the model is
    // unknown.
    auto fault = catalog::str(speed["faults"], m);
    // Fills the current row through the reference to r. The timings are set to null so that failed
    // and successful rows have the same fields; status is left out of the error when there was no
    // HTTP answer, as with a timeout.
    auto failed = [&](const char* code, std::string message, json status) {
      json e{{"code", code}, {"message", std::move(message)}};
      if (!status.is_null()) e["status"] = status;
      r["error"] = e;
      r["ttftMs"] = nullptr;
      r["totalMs"] = nullptr;
      r["tokensPerSecond"] = nullptr;
    };
    // Tested before the faults, so a model the gateway does not list is always unknown, whatever
    // fault is set for it.
    if (std::find(known.begin(), known.end(), m) == known.end()) {
      util::pause(150);
      failed("QOR_MODEL_UNKNOWN", lang::t("The gateway does not offer ", "网关不提供 ") + m + lang::t(".", "。"), 404);
    } else if (fault == "rate-limited") {
      util::pause(450);
      failed("QOR_RATE_LIMITED", lang::t("The provider is rate limiting this model; try again in a minute.", "提供方正在限制该模型的请求频率，请一分钟后再试。"), 429);
    } else if (fault == "timeout") {
      util::pause(6000);
      failed("QOR_SPEEDTEST_TIMEOUT", lang::t("The model did not answer in time.", "模型未能及时响应。"), nullptr);
    } else if (fault == "unsupported") {
      util::pause(200);
      failed("QOR_SPEEDTEST_UNSUPPORTED", lang::t("This model does not write text, so it cannot be timed.", "该模型不生成文本，无法测速。"), 400);
    } else if (fault == "busy") {
      // A 429 under a code the program does not know: still a rate limit to the user.
      util::pause(300);
      failed("QOR_PROVIDER_BUSY", lang::t("The provider is busy; try again shortly.", "提供方繁忙，请稍后再试。"), 429);
    } else if (fault == "upstream") {
      util::pause(900);
      failed("QOR_UPSTREAM", lang::t("The provider answered 502 Bad Gateway.", "提供方返回了 502 Bad Gateway。"), 502);
    } else {
      // One hash drives all three figures, so a slow first token goes with a low rate. For h =
      // 0.5, ttft is 350 + 550 = 900 and tps is 25 + 55 = 80; 250 tokens at that rate take 3125
      // ms, which makes total 4025.
      double h = util::unit_hash(m);
      double ttft = std::round(350 + h * 1100);
      double tps = std::round((25 + (1 - h) * 110) * 10) / 10;
      double total = std::round(ttft + 250.0 / tps * 1000.0);
      // Waits for the reported total, so the time the caller sees pass fits the figures.
      util::pause(total);
      r["ok"] = true;
      r["ttftMs"] = ttft;
      r["totalMs"] = total;
      r["tokensPerSecond"] = tps;
    }
    results.push_back(r);
  }
  return json{{"connectMs", connect}, {"results", results}};
}

// Enters with_world as a writer, unlike the other commands here, because it records when the check
// was made.
Result<json> versions(Run& run) {
  if (auto ok = args::check(run.args, {}, 1, 1, "qor desktop versions <agent>"); !ok) return std::unexpected(ok.error());
  const auto id = run.args.positional[0];
  util::pause(400);
  return with_world(run, true, [&](connection::Ctx& c) -> Result<json> {
    const json* spec = catalog::agent(id);
    // contains has to come before the [] below: on a non-const object [] would create the missing
    // entry and add an unknown agent to the state.
    if (!spec || !c.state["agents"].contains(id))
      return fail("QOR_UNKNOWN_AGENT", lang::t("qor does not know the agent ", "qor 不认识代理 ") + id);
    // A reference, so checkedAt lands in the state itself; it is set before version_rows reads the
    // same entry.
    json& st = c.state["agents"][id];
    st["checkedAt"] = util::now_ms();
    return json{{"surfaces", agent_view::version_rows(*spec, st, true)}};
  });
}

}  // namespace qor::dev::cmd
