/*
 * Plays out installing, preparing and removing agents: paced progress envelopes stand in for real
 * downloads and package commands, and only the stored world changes. install and prepare copy the
 * state into a snapshot, stream their events after that with_world call has ended, and record
 * success through update_agent last. uninstall picks the form to remove and may disconnect the
 * agent in a first with_world call, streams, then records the removal in a second one. A run that
 * breaks off earlier returns before its closing update, so the installed flags keep their old
 * values.
 */
#include "cmd_install.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "catalog.hpp"
#include "fsx.hpp"
#include "lang.hpp"
#include "state_store.hpp"
#include "util.hpp"

namespace qor::dev::cmd {

namespace {

// Length of one download step in milliseconds, so progress is reported about four times a second.
constexpr double kTickMs = 250;
// At this step the default 100 MiB installer needs 17 ticks: 16 full ones make 96 MiB and the last
// is cut to the 4 MiB left.
constexpr std::uint64_t kBytesPerTick = 6ull * 1024 * 1024;  // about 24 MiB/s

void event(json e) { envelope::progress(e); }
void started(const std::string& command) { event(json{{"type", "started"}, {"command", command}}); }
void output(const std::string& line) { event(json{{"type", "output"}, {"line", line}}); }
void stage(const std::string& s) { event(json{{"type", "stage"}, {"stage", s}}); }
void alive() { event(json{{"type", "alive"}}); }
// The code is json, not int, because a run that ends in a handoff has no exit code and sends null,
// as the settings branch of uninstall does.
void finished(bool ok, json code) { event(json{{"type", "finished"}, {"ok", ok}, {"exitCode", code}}); }

// Adding half a mebibyte before the integer division rounds to the nearest whole one: 1.5 MiB
// prints as 2 MB, anything just below it as 1 MB.
std::string mib(std::uint64_t bytes) { return std::to_string((bytes + 512 * 1024) / (1024 * 1024)) + " MB"; }

// Node.js is needed for npm installs: a switch and the no-node scenario stand in for its
// absence; otherwise it is looked up on PATH.
bool node_available(const json& state) {
  // The switch is tested before the state and PATH, so it wins even where a node binary exists.
  if (util::env_flag("QOR_DEV_NO_NODE")) return false;
  // A state without a "node" entry counts as having it; only an explicit false simulates the
  // absence.
  if (!state.value("node", true)) return false;
  auto path = util::env("PATH");
  if (!path) return false;
  for (const auto& dir : util::split(*path, ':')) {
    // An empty PATH entry would make the candidate a relative path, so it is skipped and the
    // current folder is not searched.
    if (dir.empty()) continue;
    auto candidate = fs::path(dir) / "node";
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Reads a comma-separated list of fractions of the total size and keeps the given order.
// "0.3,x,1.5,0.6" yields 0.3 and 0.6: x has no number and 1.5 is not below 1.
std::vector<double> break_points() {
  std::vector<double> out;
  if (auto v = util::env("QOR_DEV_DOWNLOAD_BREAK"))
    for (const auto& part : util::split(*v, ',')) {
      char* end = nullptr;
      double d = std::strtod(part.c_str(), &end);
      // strtod leaves end at the start when it finds no number. 0 and 1 are excluded too, since a
      // break there would come before the first byte or after the last.
      if (end != part.c_str() && d > 0 && d < 1) out.push_back(d);
    }
  return out;
}

// Downloads into a partial file that survives a broken run, so the next run resumes from it.
Result<void> download(const fs::path& part, std::uint64_t total) {
  std::uint64_t have = 0;
  std::error_code ec;
  // A missing file leaves have at 0. A leftover longer than total is capped, so it counts as
  // complete and cannot push the progress past 100 percent.
  if (auto size = fs::file_size(part, ec); !ec) have = std::min<std::uint64_t>(size, total);
  if (auto d = fsx::ensure_dir(part.parent_path()); !d) return fail("QOR_WRITE_FAILED", d.error());
  // stop equal to total means that no break is planned; the loop below relies on that to tell a
  // break from the normal end.
  std::uint64_t stop = total;
  for (double b : break_points()) {
    auto at = static_cast<std::uint64_t>(b * static_cast<double>(total));
    // A break point must lie more than a quarter tick (1.5 MiB) ahead of what is already there, or
    // a retry would stop at the same place again. With a total of 100 MiB and a break at 0.5, the
    // first run stops at 50 MiB; the second starts there, skips the point because 50 is not above
    // 51.5, and runs to the end.
    if (at > have + kBytesPerTick / 4) {
      stop = at;
      break;
    }
  }
  stage("download");
  std::uint64_t received = have;
  auto grow = [&](std::uint64_t to) {
    // The partial file is as long as what arrived; its content does not matter here.
    if (::truncate(part.c_str(), static_cast<off_t>(to)) != 0) {
      // truncate can resize a file but not create one, so a missing partial file is first written
      // empty and then extended.
      fsx::write_atomic(part, "", 0644);
      ::truncate(part.c_str(), static_cast<off_t>(to));
    }
  };
  // Runs even when nothing new has arrived: it creates the file for a first download and cuts an
  // oversized leftover back to total.
  grow(received);
  // Reports the resumed amount before the first pause, so a resumed download does not appear to
  // start from zero.
  event(json{{"type", "progress"}, {"received", received}, {"total", total}, {"at", util::now_ms()}});
  while (received < total) {
    util::pause(kTickMs);
    // Capping at stop makes received land on it exactly, which the equality test below needs.
    received = std::min(received + kBytesPerTick, stop);
    grow(received);
    event(json{{"type", "progress"}, {"received", received}, {"total", total}, {"at", util::now_ms()}});
    // The partial file already has the length of received here and is left in place, which is what
    // lets the next run resume.
    if (received == stop && stop < total)
      return fail("QOR_INSTALL_DOWNLOAD_FAILED",
                  lang::t("The download broke off at ", "下载在 ") + mib(received) + lang::t(" of ", " / ") + mib(total) + lang::t(".", " 处中断。"),
                  lang::t("Try again; the download resumes where it stopped.", "请重试；下载会从中断处继续。"));
  }
  return {};
}

// Builds the seven output lines of a simulated package install. The package name is the last word
// of the command, so the catalog must put it at the end. install counts back from the end of this
// list to place a forced failure, so adding or removing lines moves that point.
std::vector<std::string> install_lines(const json& way, const std::string& version) {
  auto cmd = catalog::str(way, "command");
  auto words = util::split(cmd, ' ');
  std::string pkg = words.empty() ? "" : words.back();
  auto bin = catalog::str(way, "binary", "agent");
  return {lang::t("resolving ", "正在解析 ") + pkg,
          lang::t("fetching ", "正在获取 ") + pkg + "@" + version,
          lang::t("verifying the package signature", "正在验证软件包签名"),
          lang::t("unpacking 214 files", "正在解压 214 个文件"),
          lang::t("linking the command ", "正在链接命令 ") + bin,
          lang::t("running the post-install step", "正在运行安装后步骤"),
          lang::t("installed ", "已安装 ") + pkg + "@" + version};
}

// Returns a pointer to the matching entry, not a copy, or nullptr when the agent has no such
// surface. It does not look at "way", so the caller must still handle an entry whose way is null.
const json* way_for(const json& spec, const std::string& surface) {
  for (const auto& w : catalog::list(spec, "installs"))
    if (w["surface"] == surface) return &w;
  return nullptr;
}

// What install and prepare read once their first with_world call is over: a copy of the state as
// it was then, and an unowned pointer to the agent's catalog entry. Changes to the copy are not
// saved.
struct Snapshot {
  json state;
  const json* spec = nullptr;
};

// Fails unless the agent is both in the catalog and in the state. The connection status is derived
// inside the callback because that needs the Ctx, and it comes back as the callback's json answer.
Result<Snapshot> snapshot(Run& run, const std::string& id) {
  Snapshot s;
  auto r = with_world(run, false, [&](connection::Ctx& c) -> Result<json> {
    s.spec = catalog::agent(id);
    if (!s.spec || !c.state["agents"].contains(id))
      return fail("QOR_UNKNOWN_AGENT", lang::t("qor does not know the agent ", "qor 不认识代理 ") + id);
    auto f = connection::read_file(c.paths, *s.spec);
    auto st = connection::derive(c, *s.spec, f);
    s.state = c.state;
    return json{{"connection", st.connection}};
  });
  if (!r) return std::unexpected(r.error());
  // The status travels as an extra key in the copied state, so it does not reach the stored one.
  s.state["_connection"] = (*r)["connection"];
  return s;
}

// Applies a change to one agent in a newly opened world. Streaming can take seconds, so the change
// goes to the state as it is now and not to the snapshot, which would overwrite what other runs
// did meanwhile.
Result<void> update_agent(Run& run, const std::string& id, const std::function<void(json&, const Paths&)>& change) {
  auto r = with_world(run, true, [&](connection::Ctx& c) -> Result<json> {
    change(c.state["agents"][id], c.paths);
    return json();
  });
  if (!r) return std::unexpected(r.error());
  return {};
}

// Adds one JSON object per line by reading the whole log and writing it back with the new line at
// the end. A log that cannot be read is treated as empty.
void log_opened(const Paths& p, const json& what) {
  json line = what;
  line["at"] = util::now_ms();
  auto text = fsx::read(p.opened).value_or("");
  text += line.dump() + "\n";
  fsx::write_atomic(p.opened, text, 0644);
}

// No value means the variable is unset. Text without a leading number becomes 0 through atoi, and
// callers treat 0 like a normal success.
std::optional<int> forced_exit() {
  if (auto v = util::env("QOR_DEV_INSTALL_EXIT")) return std::atoi(v->c_str());
  return std::nullopt;
}

}  // namespace

// Validates, chooses one entry of the agent's "installs" and then follows its way: a page is only
// logged as opened, a command prints install lines, and any other value goes through the download
// and handoff steps at the end.
Result<json> install(Run& run) {
  static constexpr std::string_view usage = "qor desktop install <agent> [--surface=app|cli]";
  if (auto ok = args::check(run.args, {{"surface", true}}, 1, 1, usage); !ok) return std::unexpected(ok.error());
  const auto id = run.args.positional[0];
  auto snap = snapshot(run, id);
  if (!snap) return std::unexpected(snap.error());
  // spec and st refer into the snapshot, so snap has to stay alive for the rest of the function.
  const json& spec = *snap->spec;
  const json& st = snap->state["agents"][id];
  const auto name = catalog::str(spec, "name");
  const auto status = snap->state["_connection"].get<std::string>();
  if (status == "unsupported") return fail("QOR_UNSUPPORTED", name + lang::t(" cannot be installed on this system.", " 无法在此系统上安装。"));
  if (status == "unreadable")
    return fail("QOR_CONFIG_UNREADABLE", name + lang::t("'s settings cannot be read; fix them before installing.", " 的设置无法读取，请先修正再安装。"));

  const json* way = nullptr;
  if (auto surface = args::value(run.args, "surface")) {
    if (*surface != "app" && *surface != "cli") return std::unexpected(args::usage_error(lang::t("--surface is app or cli", "--surface 只能是 app 或 cli"), usage));
    way = way_for(spec, *surface);
    if (!way) return fail("QOR_INSTALL_UNAVAILABLE", name + lang::t(" has no ", " 没有 ") + *surface + lang::t(" to install.", " 可以安装。"));
  } else {
    // Without --surface, three passes set way at most once. This first one takes a form that is
    // not installed yet: with the app present and the command line missing, the command line is
    // chosen.
    for (const auto& w : catalog::list(spec, "installs"))
      if (!way && !st["installed"].value(catalog::str(w, "surface"), false) && !w["way"].is_null()) way = &w;
    // Reached with way unset only when each form that has a way is installed already; a command or
    // handoff is then run again before a page is considered.
    for (const auto& w : catalog::list(spec, "installs"))
      if (!way && (w["way"] == "command" || w["way"] == "handoff")) way = &w;
    // Installed from a page: installing again opens the page for the newer version.
    for (const auto& w : catalog::list(spec, "installs"))
      if (!way && !w["way"].is_null()) way = &w;
  }
  // how can be empty even if an entry was found, because --surface accepts entries without a way;
  // both cases end in the same failure.
  const std::string how = way ? catalog::str(*way, "way") : "";
  if (!way || how.empty())
    return fail("QOR_INSTALL_UNAVAILABLE", lang::t("qor cannot install ", "qor 无法安装 ") + name + lang::t(" here.", "。"),
                lang::t("Download it from its maker's site.", "请从其官方网站下载。"));
  const auto surface = catalog::str(*way, "surface");
  // Without a known latest version for this surface, an app is recorded as 1.0.0 and a command
  // line as 0.1.0.
  const auto version = catalog::str(st.value("latest", json::object()), surface, surface == "app" ? "1.0.0" : "0.1.0");

  if (how == "page") {
    auto url = catalog::str(spec, "downloadUrl");
    if (url.empty()) return fail("QOR_INSTALL_UNAVAILABLE", lang::t("There is no download page for ", "没有 ") + name + lang::t(".", " 的下载页面。"));
    // qor cannot tell whether the user finishes a page download, so the installed flags stay
    // untouched and the exit code is null.
    log_opened(run.paths, json{{"what", "page"}, {"agent", id}, {"url", url}});
    return json{{"ok", true}, {"exitCode", nullptr}, {"handoff", "page"}};
  }

  if (how == "command") {
    // Checked before the started event, so a missing Node.js is a plain failure and no run appears
    // to have begun.
    if (catalog::flag(*way, "npm") && !node_available(snap->state))
      return fail("QOR_INSTALL_NO_NPM", name + lang::t(" is installed with npm, which comes with Node.js.", " 需要用 npm 安装，npm 随 Node.js 提供。"),
                  lang::t("Install Node.js, then try again.", "请先安装 Node.js，然后重试。"));
    started(catalog::str(*way, "command"));
    auto lines = install_lines(*way, version);
    auto code = forced_exit();
    for (size_t i = 0; i < lines.size(); ++i) {
      // The pauses cycle through 350, 500 and 650 ms, which adds up to 3350 ms for the seven
      // lines.
      util::pause(350 + 150 * static_cast<double>(i % 3));
      // With seven lines this is index 4: four normal lines are printed, then the error takes the
      // place of the fifth.
      if (code && *code != 0 && i == lines.size() - 3) {
        output(lang::t("error: the post-install step failed", "错误：安装后步骤失败"));
        finished(false, *code);
        // A command that ran and failed is still an answer, with ok false and its exit code;
        // fail() is kept for runs that could not be carried out.
        return json{{"ok", false}, {"exitCode", *code}, {"handoff", nullptr}};
      }
      output(lines[i]);
    }
    finished(true, 0);
    auto u = update_agent(run, id, [&](json& a, const Paths&) {
      a["installed"][surface] = true;
      a[surface == "app" ? "appVersion" : "cliVersion"] = version;
      a["checkedAt"] = util::now_ms();
    });
    if (!u) return std::unexpected(u.error());
    return json{{"ok", true}, {"exitCode", 0}, {"handoff", nullptr}};
  }

  // handoff: fetch the installer, check it, and hand it (or the unpacked app) over
  auto handoff = catalog::str(*way, "handoff", "installer");
  auto total = way->value("size", std::uint64_t{100} << 20);
  // The name is the same on each run, which makes resuming possible, and holds the surface so the
  // app and command line downloads of one agent do not share a file.
  auto part = run.paths.downloads / (id + "-" + surface + ".part");
  started(catalog::str(*way, "command"));
  // A broken download returns its failure without a finished event and keeps the partial file for
  // the next try.
  if (auto d = download(part, total); !d) return std::unexpected(d.error());
  stage("check");
  util::pause(600);
  if (handoff == "app") {
    stage("unpack");
    for (int i = 0; i < 3; ++i) {
      util::pause(500);
      alive();
    }
  }
  stage("verify");
  util::pause(800);
  if (handoff == "app") {
    stage("reveal");
    util::pause(300);
  }
  finished(true, 0);
  // A full-length file left here would make the next install resume at 100 percent and skip the
  // download.
  fsx::remove_file(part);
  auto u = update_agent(run, id, [&](json& a, const Paths& p) {
    a["installed"][surface] = true;
    a[surface == "app" ? "appVersion" : "cliVersion"] = version;
    a["checkedAt"] = util::now_ms();
    // Stores the version in the bundle under appPath, the same path that uninstall later moves to
    // the Trash.
    if (spec.contains("appPath"))
      fsx::write_atomic(p.apps / catalog::str(spec, "appPath") / "Contents" / "Info.plist",
                        "<plist><dict><key>CFBundleShortVersionString</key><string>" + version + "</string></dict></plist>\n");
  });
  if (!u) return std::unexpected(u.error());
  log_opened(run.paths, json{{"what", handoff == "app" ? "reveal" : "installer"}, {"agent", id}, {"surface", surface}});
  return json{{"ok", true}, {"exitCode", 0}, {"handoff", handoff}};
}

// Fetches the separate code package of an app that is already installed. It uses the same
// resumable download as install and records only that the package is ready.
Result<json> prepare(Run& run) {
  if (auto ok = args::check(run.args, {}, 1, 1, "qor desktop prepare <agent>"); !ok) return std::unexpected(ok.error());
  const auto id = run.args.positional[0];
  auto snap = snapshot(run, id);
  if (!snap) return std::unexpected(snap.error());
  const json& spec = *snap->spec;
  const json& st = snap->state["agents"][id];
  if (!spec.contains("bundledCode") || !st["installed"].value("app", false))
    return fail("QOR_NOTHING_TO_PREPARE", catalog::str(spec, "name") + lang::t(" has no code package to fetch.", " 没有需要获取的代码包。"));
  const auto version = catalog::str(spec["bundledCode"], "version");
  started(lang::t("fetch the code package ", "获取代码包 ") + version);
  // The "-code" suffix keeps this file apart from the app and cli partial files that install uses.
  auto part = run.paths.downloads / (id + "-code.part");
  if (auto d = download(part, spec["bundledCode"].value("size", std::uint64_t{40} << 20)); !d) return std::unexpected(d.error());
  stage("verify");
  util::pause(700);
  stage("unpack");
  util::pause(900);
  // A forced failure comes before the partial file is removed, so the next prepare finds it
  // complete and goes straight to the verify stage.
  if (auto code = forced_exit(); code && *code != 0) {
    finished(false, *code);
    return json{{"ok", false}, {"exitCode", *code}};
  }
  finished(true, 0);
  fsx::remove_file(part);
  auto u = update_agent(run, id, [&](json& a, const Paths&) { a["bundledCode"] = "ready"; });
  if (!u) return std::unexpected(u.error());
  return json{{"ok", true}, {"exitCode", 0}, {"handoff", nullptr}};
}

// Works in two with_world calls with the streamed output between them. The first fills plan with
// all that the later steps need; the second clears the installed flag.
Result<json> uninstall(Run& run) {
  static constexpr std::string_view usage = "qor desktop uninstall <agent> [--surface=app|cli]";
  if (auto ok = args::check(run.args, {{"surface", true}}, 1, 1, usage); !ok) return std::unexpected(ok.error());
  const auto id = run.args.positional[0];
  auto surface_arg = args::value(run.args, "surface");
  if (surface_arg && *surface_arg != "app" && *surface_arg != "cli")
    return std::unexpected(args::usage_error(lang::t("--surface is app or cli", "--surface 只能是 app 或 cli"), usage));

  // First, under the lock: choose what to remove and release the connection when this is
  // the last installed form, so no changed settings are left behind.
  json plan;
  auto prep = with_world(run, true, [&](connection::Ctx& c) -> Result<json> {
    const json* spec = catalog::agent(id);
    if (!spec || !c.state["agents"].contains(id))
      return fail("QOR_UNKNOWN_AGENT", lang::t("qor does not know the agent ", "qor 不认识代理 ") + id);
    const auto name = catalog::str(*spec, "name");
    json& st = c.state["agents"][id];
    const json* way = nullptr;
    // Counts the installed forms over all surfaces, not just the chosen one, because the
    // connection is shared and may be released only with the last of them.
    int installed_count = 0;
    for (const auto& w : catalog::list(*spec, "installs"))
      if (st["installed"].value(catalog::str(w, "surface"), false)) ++installed_count;
    // Without a surface: the first installed one that can be removed, else the first installed.
    for (const auto& w : catalog::list(*spec, "installs")) {
      bool inst = st["installed"].value(catalog::str(w, "surface"), false);
      // A named surface matches even when it is not installed or cannot be removed, so that the
      // checks below can give the precise error.
      if (surface_arg ? w["surface"] == *surface_arg : (inst && !w["removal"].is_null() && !way)) way = &w;
    }
    // Falls back to an installed form that has no removal, so the user reads that qor cannot
    // remove it and not that it is missing.
    if (!surface_arg && !way)
      for (const auto& w : catalog::list(*spec, "installs"))
        if (!way && st["installed"].value(catalog::str(w, "surface"), false)) way = &w;
    if (!way || !st["installed"].value(catalog::str(*way, "surface"), false))
      return fail("QOR_NOT_INSTALLED", name + lang::t(" is not installed.", " 尚未安装。"));
    if ((*way)["removal"].is_null())
      return fail("QOR_UNINSTALL_UNAVAILABLE", lang::t("qor cannot remove ", "qor 无法卸载 ") + name + lang::t(".", "。"),
                  lang::t("Remove it the way you installed it.", "请按安装时的方式将其卸载。"));
    auto f = connection::read_file(c.paths, *spec);
    auto status = connection::derive(c, *spec, f);
    bool disconnected = false;
    // With app and command line both installed the count is 2 and the connection stays. Overridden
    // and unreadable settings are left alone as well, and the removal goes on without a
    // disconnect.
    if (installed_count == 1 && st.value("connection", json()).is_object() && status.connection != "overridden" &&
        status.connection != "unreadable") {
      auto d = connection::disconnect(c, id);
      if (!d) return std::unexpected(d.error());
      disconnected = true;
    }
    // The Ctx belongs to this callback, so the values needed later are copied into the answer.
    return json{{"way", *way}, {"disconnected", disconnected}, {"name", name},
                {"appPath", spec->contains("appPath") ? json((c.paths.apps / catalog::str(*spec, "appPath")).string()) : json()},
                {"fault", st.value("uninstallFault", json())}};
  });
  if (!prep) return std::unexpected(prep.error());
  plan = *prep;
  const json& way = plan["way"];
  const auto surface = catalog::str(way, "surface");
  const auto removal = catalog::str(way, "removal");
  const auto name = catalog::str(plan, "name");
  const bool disconnected = plan["disconnected"].get<bool>();

  // The user completes this removal in System Settings, so the form stays marked as installed and
  // there is no exit code.
  if (removal == "settings") {
    started(lang::t("open System Settings", "打开系统设置"));
    if (disconnected) output(lang::t("Disconnected ", "已断开 ") + name + lang::t(" and restored its settings.", " 并还原了其设置。"));
    output(lang::t("Remove ", "请在系统设置中移除 ") + name + lang::t(" in System Settings to finish.", "以完成卸载。"));
    finished(true, nullptr);
    log_opened(run.paths, json{{"what", "settings"}, {"agent", id}});
    return json{{"ok", true}, {"exitCode", nullptr}, {"disconnected", disconnected}, {"handoff", "settings"}};
  }

  if (removal == "trash") {
    auto app = plan["appPath"].is_string() ? plan["appPath"].get<std::string>() : name;
    started(lang::t("move ", "将 ") + app + lang::t(" to the Trash", " 移到废纸篓"));
    if (disconnected) output(lang::t("Disconnected ", "已断开 ") + name + lang::t(" and restored its settings.", " 并还原了其设置。"));
    util::pause(700);
    output(lang::t("Moved ", "已将 ") + fs::path(app).filename().string() + lang::t(" to the Trash", " 移到废纸篓"));
    finished(true, 0);
  } else {
    started(catalog::str(way, "removeCommand"));
    if (disconnected) output(lang::t("Disconnected ", "已断开 ") + name + lang::t(" and restored its settings.", " 并还原了其设置。"));
    util::pause(500);
    // A fault set in the agent's state plays a permission error from npm. It returns before the
    // closing update, so the form stays installed, but a disconnect made earlier still holds and
    // is reported.
    if (plan["fault"] == "EACCES") {
      auto cmd = util::split(catalog::str(way, "removeCommand"), ' ');
      std::string pkg = cmd.empty() ? name : cmd.back();
      output("npm error code EACCES");
      output("npm error syscall rename");
      output("npm error path /usr/local/lib/node_modules/" + pkg);
      output("npm error errno -13");
      output("npm error Error: EACCES: permission denied, rename '/usr/local/lib/node_modules/" + pkg + "'");
      output(lang::t("npm error The operation was rejected by your operating system.", "npm error 操作被操作系统拒绝。"));
      finished(false, 243);
      return json{{"ok", false}, {"exitCode", 243}, {"disconnected", disconnected}, {"handoff", nullptr}};
    }
    output(lang::t("removed 1 package in 2s", "已移除 1 个软件包，用时 2 秒"));
    util::pause(300);
    finished(true, 0);
  }
  auto u = update_agent(run, id, [&](json& a, const Paths& p) {
    a["installed"][surface] = false;
    if (surface == "app" && plan["appPath"].is_string()) {
      std::error_code ec;
      auto from = fs::path(plan["appPath"].get<std::string>());
      fsx::ensure_dir(p.world / "Trash");
      // An older bundle of the same name is cleared first, since rename cannot replace a folder
      // that has content.
      fs::remove_all(p.world / "Trash" / from.filename(), ec);
      // The error code overload keeps a missing app folder from throwing, so the form is still
      // recorded as removed.
      fs::rename(from, p.world / "Trash" / from.filename(), ec);
    }
  });
  if (!u) return std::unexpected(u.error());
  return json{{"ok", true}, {"exitCode", 0}, {"disconnected", disconnected}, {"handoff", nullptr}};
}

}  // namespace qor::dev::cmd
