/*
 * Lists, deletes and opens the sessions that the state holds for an agent. All three handlers
 * resolve the agent through agent_spec inside with_world, and folders are compared through
 * norm_dir. Opening starts no program: it works out the command, folder and environment, appends
 * them to the opened log, and then moves the agent and folder to the front of the recent list.
 * Sessions depend on the command line form, so without it none are listed or deleted.
 */
#include "cmd_sessions.hpp"

#include <algorithm>

#include "account.hpp"
#include "catalog.hpp"
#include "fsx.hpp"
#include "lang.hpp"
#include "routes.hpp"
#include "state_store.hpp"
#include "util.hpp"

namespace qor::dev::cmd {

namespace {

// Folders compare without their trailing slashes (a lone "/" stays).
std::string norm_dir(std::string d) {
  while (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();
  return d;
}

// Tells whether an agent's sessions run through qor or on its own account. Broken and outdated
// connections still count as qor. Any other status, such as "absent", gives an empty string, which
// sessions() turns into null.
std::string line_of(const std::string& status, const json& spec) {
  if (catalog::str(spec, "mode") == "launch") return "qor";
  static const std::vector<std::string> gateway = {"connected", "connected-edited", "outdated", "foreign", "broken-helper", "broken-file"};
  if (std::find(gateway.begin(), gateway.end(), status) != gateway.end()) return "qor";
  if (status == "standby" || status == "available" || status == "overridden") return "own";
  return "";
}

// id and dir must be present in a stored session; the other fields may be missing and become null
// or a default. The folder is looked up at listing time, so blocked tells whether it exists now.
json session_out(const json& s) {
  return json{{"id", s["id"]},
              {"title", s.value("title", json())},
              {"updatedAt", s.value("updatedAt", json())},
              {"branch", s.value("branch", json())},
              {"dir", s["dir"]},
              {"blocked", fsx::is_dir(fs::path(s["dir"].get<std::string>())) ? json() : json("missing-dir")},
              {"action", catalog::str(s, "action", "resume")}};
}

// An agent must be in both the catalog and the state, because callers go on to index the state by
// this id.
Result<const json*> agent_spec(const connection::Ctx& c, const std::string& id) {
  const json* spec = catalog::agent(id);
  if (!spec || !c.state["agents"].contains(id))
    return fail("QOR_UNKNOWN_AGENT", lang::t("qor does not know the agent ", "qor 不认识代理 ") + id);
  return spec;
}

}  // namespace

Result<json> sessions(Run& run) {
  static constexpr std::string_view usage = "qor desktop sessions <agent> [--dir=<folder>] [--limit=<n>]";
  if (auto ok = args::check(run.args, {{"dir", true}, {"limit", true}}, 1, 1, usage); !ok) return std::unexpected(ok.error());
  long limit = 200;
  if (auto l = args::value(run.args, "limit")) {
    char* end = nullptr;
    limit = std::strtol(l->c_str(), &end, 10);
    // "20x" is refused because end stops at the x. Empty text needs its own test, since there end
    // already points at the terminator.
    if (l->empty() || *end != '\0' || limit < 1) return std::unexpected(args::usage_error(lang::t("--limit is a positive number", "--limit 必须是正整数"), usage));
  }
  auto dir = args::value(run.args, "dir");
  const auto id = run.args.positional[0];
  return with_world(run, false, [&](connection::Ctx& c) -> Result<json> {
    auto spec = agent_spec(c, id);
    if (!spec) return std::unexpected(spec.error());
    const json& st = c.state["agents"][id];
    bool cli = st["installed"].value("cli", false);
    auto f = connection::read_file(c.paths, **spec);
    auto status = connection::derive(c, **spec, f);
    json out{{"agent", id}};
    // Without the command line the answer is still a success, but with an empty list, deletable
    // false and a null line.
    bool supported = catalog::flag((**spec)["sessions"], "supported") && cli;
    out["supported"] = supported;
    json list = json::array();
    if (supported) {
      std::vector<json> all;
      for (const auto& s : catalog::list(st, "sessions"))
        if (!dir || norm_dir(s["dir"].get<std::string>()) == norm_dir(*dir)) all.push_back(s);
      // newest first; undated last
      std::stable_sort(all.begin(), all.end(), [](const json& a, const json& b) {
        auto ta = a.value("updatedAt", json()), tb = b.value("updatedAt", json());
        // When just one of the two has a date, that one comes first. Two undated sessions compare
        // as equal, and the stable sort keeps their stored order.
        if (ta.is_string() != tb.is_string()) return ta.is_string();
        // The dates are compared as text, so they must share a format whose text order is also
        // time order.
        return ta.is_string() && ta.get<std::string>() > tb.get<std::string>();
      });
      for (const auto& s : all) {
        // The limit applies after sorting, so it keeps the newest sessions.
        if (static_cast<long>(list.size()) >= limit) break;
        list.push_back(session_out(s));
      }
    }
    out["sessions"] = list;
    out["deletable"] = supported && catalog::flag((**spec)["sessions"], "deletable");
    auto line = line_of(status.connection, **spec);
    out["line"] = supported && !line.empty() ? json(line) : json();
    return out;
  });
}

// Deletes a batch and reports on each request separately, so one refusal does not stop the rest.
Result<json> delete_sessions(Run& run) {
  static constexpr std::string_view usage = "qor desktop delete-sessions <agent> --dir=<folder> --id=<session> [--id=…] [--dir=… --id=…]";
  if (auto ok = args::check(run.args, {{"dir", true, true}, {"id", true, true}}, 1, 1, usage); !ok) return std::unexpected(ok.error());
  struct Ask {
    std::string dir, id;
  };
  std::vector<Ask> asks;
  std::optional<std::string> dir;
  // The order of the flags matters: a --dir holds for each --id after it until the next --dir.
  // "--dir=A --id=1 --id=2 --dir=B --id=3" asks for 1 and 2 in A and for 3 in B.
  for (const auto& f : run.args.flags) {
    if (f.name == "dir") dir = *f.value;
    else if (!dir) return std::unexpected(args::usage_error(lang::t("--id must follow a --dir", "--id 必须跟在 --dir 之后"), usage));
    else asks.push_back({*dir, *f.value});
  }
  if (asks.empty()) return std::unexpected(args::usage_error(lang::t("name at least one session with --id", "请至少用 --id 指定一个会话"), usage));
  const auto id = run.args.positional[0];
  // Each deletion runs the agent's own delete command; that time passes outside the lock.
  util::pause(120.0 * static_cast<double>(asks.size()));
  return with_world(run, true, [&](connection::Ctx& c) -> Result<json> {
    auto spec = agent_spec(c, id);
    if (!spec) return std::unexpected(spec.error());
    const auto name = catalog::str(**spec, "name");
    json& st = c.state["agents"][id];
    if (!catalog::flag((**spec)["sessions"], "deletable"))
      return fail("QOR_SESSIONS_NOT_DELETABLE", lang::t("Sessions of ", "") + name + lang::t(" cannot be deleted by qor.", " 的会话无法由 qor 删除。"));
    bool cli = st["installed"].value("cli", false);
    json results = json::array();
    for (const auto& ask : asks) {
      json& list = st["sessions"];
      // The id alone is not enough; the folder has to match as well. Asking twice for one session
      // gives deleted first and not-found second.
      auto it = std::find_if(list.begin(), list.end(), [&](const json& s) {
        return s["id"] == ask.id && norm_dir(s["dir"].get<std::string>()) == norm_dir(ask.dir);
      });
      if (it == list.end()) {
        results.push_back(json{{"id", ask.id}, {"status", "not-found"}, {"reason", nullptr}});
        continue;
      }
      if (!cli) {
        results.push_back(json{{"id", ask.id}, {"status", "failed"}, {"reason", "no-binary"}});
        continue;
      }
      auto refuse = catalog::str(*it, "refuse");
      if (refuse.empty()) {
        // erase invalidates the iterator, so the refuse text is read before this and the entry is
        // not touched afterwards.
        list.erase(it);
        results.push_back(json{{"id", ask.id}, {"status", "deleted"}, {"reason", nullptr}});
      } else {
        // "active" is reported as refused and "out-of-time" as skipped; any other reason counts as
        // failed. The session stays in the list in all three cases.
        std::string status = refuse == "active" ? "refused" : refuse == "out-of-time" ? "skipped" : "failed";
        results.push_back(json{{"id", ask.id}, {"status", status}, {"reason", refuse}});
      }
    }
    return json{{"results", results}};
  });
}

// Checks the flags, picks the surface, builds the log entry and updates the recent list. The
// checks on the agent, folder and sign-in come before the first write, so a refused open leaves no
// trace.
Result<json> open(Run& run) {
  static constexpr std::string_view usage = "qor desktop open <agent> [--dir=<folder>] [--surface=app|cli] [--session=<id> | --continue]";
  if (auto ok = args::check(run.args, {{"dir", true}, {"surface", true}, {"session", true}, {"continue"}}, 1, 1, usage); !ok)
    return std::unexpected(ok.error());
  auto surface = args::value(run.args, "surface");
  if (surface && *surface != "app" && *surface != "cli")
    return std::unexpected(args::usage_error(lang::t("--surface is app or cli", "--surface 只能是 app 或 cli"), usage));
  auto session = args::value(run.args, "session");
  if (session && args::has(run.args, "continue"))
    return std::unexpected(args::usage_error(lang::t("--session and --continue exclude each other", "--session 与 --continue 不能同时使用"), usage));
  auto dir = args::value(run.args, "dir");
  const auto id = run.args.positional[0];
  return with_world(run, true, [&](connection::Ctx& c) -> Result<json> {
    auto spec = agent_spec(c, id);
    if (!spec) return std::unexpected(spec.error());
    const auto name = catalog::str(**spec, "name");
    const json& st = c.state["agents"][id];
    auto f = connection::read_file(c.paths, **spec);
    auto status = connection::derive(c, **spec, f);
    if (status.connection == "absent" || status.connection == "unsupported")
      return fail("QOR_NOT_INSTALLED", name + lang::t(" is not installed.", " 尚未安装。"));
    if (status.connection == "broken-file" || status.connection == "broken-helper")
      return fail("QOR_OPEN_BLOCKED", name + lang::t("'s connection is broken; repair it before opening.", " 的连接已损坏，请先修复再打开。"));
    bool app = st["installed"].value("app", false), cli = st["installed"].value("cli", false);
    // Without --surface, the command line is used if it is installed and either a folder or
    // session was asked for or there is no app. With both installed, a bare open picks the app and
    // --dir picks the command line. With neither, "app" is chosen and fails just below.
    std::string surf = surface.value_or(cli && (dir || session || args::has(run.args, "continue") || !app) ? "cli" : "app");
    json what{{"what", "open"}, {"agent", id}, {"surface", surf}};
    json dir_out = nullptr;
    if (surf == "app") {
      if (!app) return fail("QOR_NOT_INSTALLED", lang::t("The ", "") + name + lang::t(" app is not installed.", " 应用尚未安装。"));
      what["command"] = json::array({"open", (c.paths.apps / catalog::str(**spec, "appPath")).string()});
    } else {
      if (!cli) return fail("QOR_NOT_INSTALLED", lang::t("The ", "") + name + lang::t(" command line is not installed.", " 命令行尚未安装。"));
      std::string bin = "agent";
      for (const auto& w : catalog::list(**spec, "installs"))
        if (w["surface"] == "cli") bin = catalog::str(w, "binary", id);
      json command = json::array({bin});
      // An explicit --dir wins, then the folder stored with the chosen session, then the sandbox.
      std::string folder = dir ? *dir : c.paths.sandbox.string();
      if (session) {
        const json* found = nullptr;
        for (const auto& s : catalog::list(st, "sessions"))
          if (s["id"] == *session) found = &s;
        if (!found) return fail("QOR_SESSION_NOT_FOUND", lang::t("There is no session ", "没有会话 ") + *session + lang::t(".", "。"));
        folder = dir ? *dir : (*found)["dir"].get<std::string>();
        // A session marked "fork" is continued as a copy; the others are resumed in place.
        command.push_back(catalog::str(*found, "action") == "fork" ? "--fork-session" : "--resume");
        command.push_back(*session);
      } else if (args::has(run.args, "continue")) {
        command.push_back("--continue");
      }
      // Tested once the folder is final, so a session whose own folder is gone can still be opened
      // by passing --dir.
      if (!fsx::is_dir(folder))
        return fail("QOR_DIR_MISSING", lang::t("The folder ", "文件夹 ") + folder + lang::t(" does not exist.", " 不存在。"),
                    lang::t("Choose another folder.", "请选择其他文件夹。"));
      if (catalog::str(**spec, "mode") == "launch") {
        auto route = st.value("routeId", json());
        // Only the gateway needs the QorAI sign-in; an agent with its own route can open without
        // it.
        if (route.is_null() && !account::current(c.paths))
          return fail("QOR_NOT_SIGNED_IN", lang::t("Sign in to QorAI, or choose a route for ", "请登录 QorAI，或为 ") + name + lang::t(".", " 选择线路。"));
        // The gateway address is the starting value and stays in use if the stored route is no
        // longer in the list.
        std::string url = catalog::gateway_url("openai");
        if (route.is_string())
          if (auto r = routes::find(c.routes, route.get<std::string>())) url = catalog::str(*r, "baseUrl");
        // what the terminal would get; the key itself stays out of every log
        what["env"] = json{{"OPENAI_BASE_URL", url}, {"OPENAI_API_KEY", "(set by qor)"}};
      }
      what["command"] = command;
      what["dir"] = folder;
      what["terminal"] = "Terminal";
      // Set only for the command line; opening the app leaves it null in the answer and in the
      // recent list.
      dir_out = folder;
    }
    what["at"] = util::now_ms();
    auto log = fsx::read(c.paths.opened).value_or("");
    if (auto w = fsx::write_atomic(c.paths.opened, log + what.dump() + "\n", 0644); !w)
      return fail("QOR_WRITE_FAILED", w.error());

    auto recents = state_store::load_json(c.paths.recents, json::array());
    json list = json::array();
    // The new entry goes in first, which keeps the list newest first. If the old list cannot be
    // read, it becomes the only one.
    list.push_back(json{{"agent", id}, {"dir", dir_out}, {"at", util::now_ms()}});
    if (recents && recents->is_array())
      for (const auto& r : *recents) {
        // The cap of 50 includes the new entry, so at most 49 older ones are carried over.
        if (list.size() >= 50) break;
        // Drops the older entry for the same agent and folder, so "/a/b/" replaces "/a/b". Two
        // null folders also match, which leaves one entry per agent for app openings.
        if (r.value("agent", json()) == id && (r.value("dir", json()).is_string() ? json(norm_dir(r["dir"].get<std::string>())) : json()) ==
                                                   (dir_out.is_string() ? json(norm_dir(dir_out.get<std::string>())) : json()))
          continue;
        list.push_back(r);
      }
    if (auto s = state_store::save_json(c.paths.recents, list); !s) return std::unexpected(s.error());
    return json{{"opened", true}, {"surface", surf}, {"dir", dir_out}};
  });
}

}  // namespace qor::dev::cmd
