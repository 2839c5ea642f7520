/*
 * Turns a command line into one handler call and one exit status. main resolves the paths, answers
 * --version, help and the dev controls early, and looks the other words up in a fixed table. The
 * row's target selects the faults to run, which may answer in the handler's place; otherwise the
 * world is seeded if needed and the handler's result goes through finish. Faults come before
 * seeding, so a run that a fault ends or answers does not build a world.
 */
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "args.hpp"
#include "catalog.hpp"
#include "cmd_account.hpp"
#include "cmd_agents.hpp"
#include "cmd_dev.hpp"
#include "cmd_gateway.hpp"
#include "cmd_install.hpp"
#include "cmd_route.hpp"
#include "cmd_sessions.hpp"
#include "envelope.hpp"
#include "faults.hpp"
#include "lang.hpp"
#include "paths.hpp"
#include "run.hpp"
#include "seed.hpp"

namespace {

using namespace qor::dev;
using Handler = Result<json> (*)(Run&);

// One row of the table: `first` and `sub` are matched against the typed words, `target` is the
// name faults go by, and `streaming` is handed to faults::before.
struct Command {
  std::string_view first, sub, target;
  Handler handler;
  bool streaming = false;
};

// The 23 commands the program may run, and the stand-in's own `dev` controls.
constexpr Command kCommands[] = {
    {"desktop", "overview", "overview", cmd::overview},
    {"desktop", "connect", "connect", cmd::connect},
    {"desktop", "disconnect", "disconnect", cmd::disconnect},
    {"desktop", "preview", "preview", cmd::preview},
    {"desktop", "config", "config", cmd::config},
    {"desktop", "set", "set", cmd::set},
    {"desktop", "install", "install", cmd::install, true},
    {"desktop", "prepare", "prepare", cmd::prepare, true},
    {"desktop", "uninstall", "uninstall", cmd::uninstall, true},
    {"desktop", "open", "open", cmd::open},
    {"desktop", "sessions", "sessions", cmd::sessions},
    {"desktop", "delete-sessions", "delete-sessions", cmd::delete_sessions},
    {"desktop", "doctor", "doctor", cmd::doctor},
    {"desktop", "models", "models", cmd::models},
    {"desktop", "speedtest", "speedtest", cmd::speedtest},
    {"desktop", "versions", "versions", cmd::versions},
    {"route", "", "route", cmd::route_list},
    {"route", "add", "route-add", cmd::route_add},
    {"route", "remove", "route-remove", cmd::route_remove},
    {"route", "models", "route-models", cmd::route_models},
    {"route", "default", "route-default", cmd::route_default},
    {"login", "", "login", cmd::login, true},
    {"logout", "", "logout", cmd::logout},
};

constexpr std::string_view kUsage =
    "qor desktop <overview|connect|disconnect|preview|config|set|install|prepare|uninstall|open|sessions|delete-sessions|doctor|"
    "models|speedtest|versions> … | qor route [add|remove|models|default] … | qor login | qor logout | qor dev … | qor --version";

// Prints the envelope and gives the exit status: 0 for a result, 2 for QOR_USAGE, 1 for any other
// error.
int finish(const Result<json>& r) {
  if (r) {
    envelope::emit(envelope::ok_line(*r));
    return 0;
  }
  envelope::emit(envelope::error_line(r.error()));
  return r.error().code == "QOR_USAGE" ? 2 : 1;
}

int version(const Paths* paths) {
  auto list = faults::active(paths, "version");
  if (!list) return finish(std::unexpected(list.error()));
  if (auto t = faults::before(*list, false)) {
    // The garbage fault is special here: it prints a line without a version number and still exits
    // with 0.
    if (t->kind == "garbage") {
      envelope::emit("qor version unknown");
      return 0;
    }
    return faults::answer(*t);
  }
  envelope::emit("qor " + catalog::tool_version());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away must not kill a run half-way through writing a file.
  std::signal(SIGPIPE, SIG_IGN);
  auto paths = resolve_paths();
  std::vector<std::string> av(argv, argv + argc);
  // Handled before the check on `paths`, so an unknown home does not by itself stop it; version
  // then gets a null pointer.
  if (argc == 2 && av[1] == "--version") return version(paths ? &*paths : nullptr);
  if (argc < 2) return finish(std::unexpected(args::usage_error(lang::t("missing command", "缺少命令"), kUsage)));
  if (av[1] == "--help" || av[1] == "help") {
    envelope::emit(std::string("usage: ") + std::string(kUsage));
    return finish(json{{"usage", kUsage}});
  }
  if (!paths) return finish(fail("QOR_HOME", paths.error()));

  const std::string first = av[1];
  // A second word that is empty or starts with a dash is no subcommand: `route add` gives "add",
  // while `route -x` gives "" and so matches the bare `route` row.
  const std::string sub = argc >= 3 && !av[2].empty() && av[2][0] != '-' ? av[2] : "";
  if (first == "dev") {
    // These controls branch off before faults and seeding, so a fault set for "*" does not block
    // them here.
    Run run{*paths, args::parse(argc, argv, 2), "dev"};
    return finish(cmd::dev(run));
  }
  const Command* cmd = nullptr;
  for (const auto& c : kCommands)
    if (c.first == first && c.sub == sub) cmd = &c;
  // `route` and `login` take no subcommand: a stray word is an unknown one.
  if (!cmd)
    return finish(std::unexpected(args::usage_error(lang::t("unknown command: ", "未知命令：") + first + (sub.empty() ? "" : " " + sub), kUsage)));

  auto list = faults::active(&*paths, std::string(cmd->target));
  if (!list) return finish(std::unexpected(list.error()));
  if (auto terminal = faults::before(*list, cmd->streaming)) return faults::answer(*terminal);

  // Last line of defence: a world file damaged by hand must still end in an envelope.
  try {
    if (auto ok = seed::ensure(*paths); !ok) return finish(std::unexpected(ok.error()));
    // Options start after the command words: at index 2 for `login`, at 3 for `route add`.
    Run run{*paths, args::parse(argc, argv, sub.empty() ? 2 : 3), std::string(cmd->target)};
    return finish(cmd->handler(run));
  } catch (const std::exception& e) {
    return finish(fail("QOR_STATE", lang::t("The demo world holds something unexpected: ", "演示环境中有意外的内容：") + e.what(),
                       lang::t("Run `qor dev reset` to start the demo world again.", "运行 `qor dev reset` 重建演示环境。")));
  }
}
