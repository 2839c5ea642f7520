/*
 * Controls the demo world: rebuilds it from a scenario, switches faults on or off, and reports
 * where its files are. dev dispatches on the first positional, and each branch then checks the
 * arguments again with its own limits. Branches that write hold the state lock until they return;
 * scenarios and where only read and take none.
 */
#include "cmd_dev.hpp"

#include "catalog.hpp"
#include "faults.hpp"
#include "fsx.hpp"
#include "lang.hpp"
#include "seed.hpp"
#include "state_store.hpp"

namespace qor::dev::cmd {

namespace {

constexpr std::string_view kUsage =
    "qor dev reset [--scenario=<name>] | qor dev scenario <name> | qor dev scenarios | qor dev fault <spec> | qor dev fault --clear | qor dev where";

// The lock is taken before the build, so no other holder sees a half-built world. It is released
// when the function returns.
Result<json> reset_to(Run& run, const std::string& scenario) {
  auto lock = state_store::Lock::take(run.paths, true);
  if (!lock) return fail("QOR_STATE", lock.error());
  if (auto b = seed::build(run.paths, scenario); !b) return std::unexpected(b.error());
  return json{{"scenario", scenario}, {"world", run.paths.world.string()}};
}

}  // namespace

Result<json> dev(Run& run) {
  auto& a = run.args;
  if (a.positional.empty()) return std::unexpected(args::usage_error(lang::t("missing dev command", "缺少 dev 子命令"), kUsage));
  const auto what = a.positional[0];
  if (what == "reset") {
    // The limits count the subcommand itself, so 1, 1 means reset and nothing more, while scenario
    // below needs 2, 2 for its name.
    if (auto ok = args::check(a, {{"scenario", true}}, 1, 1, kUsage); !ok) return std::unexpected(ok.error());
    return reset_to(run, args::value(a, "scenario").value_or("demo"));
  }
  if (what == "scenario") {
    if (auto ok = args::check(a, {}, 2, 2, kUsage); !ok) return std::unexpected(ok.error());
    return reset_to(run, a.positional[1]);
  }
  if (what == "scenarios") {
    if (auto ok = args::check(a, {}, 1, 1, kUsage); !ok) return std::unexpected(ok.error());
    json out = json::array();
    const auto& sc = catalog::world()["scenarios"];
    for (auto it = sc.begin(); it != sc.end(); ++it) out.push_back(json{{"name", it.key()}, {"description", lang::pick(it.value()["description"])}});
    return out;
  }
  if (what == "fault") {
    if (auto ok = args::check(a, {{"clear"}}, 1, 2, kUsage); !ok) return std::unexpected(ok.error());
    auto lock = state_store::Lock::take(run.paths, true);
    if (!lock) return fail("QOR_STATE", lock.error());
    // A plain `qor dev fault` clears as well, and --clear wins over a spec given beside it.
    if (args::has(a, "clear") || a.positional.size() == 1) {
      fsx::remove_file(run.paths.faults);
      return json{{"faults", json::array()}};
    }
    auto list = faults::parse(a.positional[1]);
    // A spec that does not parse returns before anything is written, so the faults already set
    // stay active.
    if (!list) return std::unexpected(list.error());
    json out = json::array();
    for (const auto& f : *list) {
      // Options that carry a kind are kept whole, so their extra fields survive; others are
      // dropped. target and kind are then written from the parsed fields, which win over
      // same-named options.
      json j = f.options.is_object() && f.options.contains("kind") ? f.options : json::object();
      j["target"] = f.target;
      j["kind"] = f.kind;
      if (!f.arg.empty()) j["arg"] = f.arg;
      out.push_back(j);
    }
    // out holds only the faults of this spec, so earlier ones are replaced, not added to.
    if (auto s = state_store::save_json(run.paths.faults, out); !s) return std::unexpected(s.error());
    return json{{"faults", out}};
  }
  if (what == "where") {
    if (auto ok = args::check(a, {}, 1, 1, kUsage); !ok) return std::unexpected(ok.error());
    return json{{"home", run.paths.home.string()},   {"world", run.paths.world.string()}, {"agentsHome", run.paths.sandbox.string()},
                {"opened", run.paths.opened.string()}, {"faults", run.paths.faults.string()}};
  }
  return std::unexpected(args::usage_error(lang::t("unknown dev command ", "未知 dev 子命令 ") + what, kUsage));
}

}  // namespace qor::dev::cmd
