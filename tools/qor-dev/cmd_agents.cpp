/*
 * Runs the desktop commands that show agents or change their connection and settings. Each one
 * checks its arguments, then hands a callback to with_world, which supplies the loaded context;
 * the real work is in connection, agent_view and prefs. The second argument of with_world is true
 * for commands that change something and false for those that only read. overview also leaves its
 * answer in a file.
 */
#include "cmd_agents.hpp"

#include "account.hpp"
#include "agent_view.hpp"
#include "catalog.hpp"
#include "fsx.hpp"
#include "lang.hpp"
#include "prefs.hpp"
#include "routes.hpp"
#include "state_store.hpp"

namespace qor::dev::cmd {

Result<json> overview(Run& run) {
  if (auto ok = args::check(run.args, {}, 0, 0, "qor desktop overview"); !ok) return std::unexpected(ok.error());
  auto data = with_world(run, false, [&](connection::Ctx& c) -> Result<json> {
    json agents = json::array();
    // A route list that fails to load does not fail the overview. Its error is attached to the
    // agents below, so they can still be shown.
    auto list = routes::load(run.paths);
    for (auto it = c.state["agents"].begin(); it != c.state["agents"].end(); ++it) {
      const json* spec = catalog::agent(it.key());
      // State may name an agent the catalog has no definition for; there is nothing to describe it
      // with, so it is left out.
      if (!spec) continue;
      json a = agent_view::record(c, *spec);
      // A problem the record already reports is kept, as it is the more specific one.
      if (!list && a["routesProblem"].is_null()) a["routesProblem"] = json{{"message", list.error().message}, {"hint", list.error().hint.value_or("")}};
      agents.push_back(a);
    }
    // Recents are a convenience: an unreadable file or one that is not an array gives an empty
    // list, not a failure.
    auto recents = state_store::load_json(run.paths.recents, json::array());
    json rec = json::array();
    if (recents && recents->is_array())
      for (const auto& r : *recents) {
        // Counts accepted entries, not those read: with 3 malformed entries among the first 23,
        // the other 20 are still returned.
        if (rec.size() >= 20) break;
        if (r.is_object() && r.contains("agent") && r.contains("at")) rec.push_back(json{{"agent", r["agent"]}, {"dir", r.value("dir", json())}, {"at", r["at"]}});
      }
    return json{{"agents", agents},
                {"account", account::record(run.paths, c.state)},
                {"recents", rec},
                {"gatewayHost", catalog::gateway_host()},
                {"version", catalog::tool_version()}};
  });
  // Returning here keeps the last good overview file in place when this run failed.
  if (!data) return data;
  // The program shows this file at its next start, before a fresh overview arrives.
  if (auto s = fsx::write_atomic(run.paths.overview, envelope::ok_line(*data) + "\n", 0644); !s)
    return fail("QOR_WRITE_FAILED", lang::t("Could not save the overview.", "无法保存概览。"), s.error());
  return data;
}

Result<json> connect(Run& run) {
  static constexpr std::string_view usage = "qor desktop connect <agent> [--route=qor|own|<route>]";
  if (auto ok = args::check(run.args, {{"route", true}}, 1, 1, usage); !ok) return std::unexpected(ok.error());
  auto route = args::value(run.args, "route");
  // check accepts --route= because a value is present, though empty. Without this test the empty
  // name would reach connect, where an absent route has its own meaning as nullopt.
  if (route && route->empty()) return std::unexpected(args::usage_error(lang::t("--route needs a route", "--route 需要线路名"), usage));
  return with_world(run, true, [&](connection::Ctx& c) { return connection::connect(c, run.args.positional[0], route); });
}

Result<json> disconnect(Run& run) {
  if (auto ok = args::check(run.args, {}, 1, 1, "qor desktop disconnect <agent>"); !ok) return std::unexpected(ok.error());
  return with_world(run, true, [&](connection::Ctx& c) { return connection::disconnect(c, run.args.positional[0]); });
}

Result<json> preview(Run& run) {
  if (auto ok = args::check(run.args, {}, 1, 1, "qor desktop preview <agent>"); !ok) return std::unexpected(ok.error());
  return with_world(run, false, [&](connection::Ctx& c) { return agent_view::preview(c, run.args.positional[0]); });
}

Result<json> config(Run& run) {
  if (auto ok = args::check(run.args, {}, 1, 1, "qor desktop config <agent>"); !ok) return std::unexpected(ok.error());
  return with_world(run, false, [&](connection::Ctx& c) { return agent_view::config(c, run.args.positional[0]); });
}

Result<json> set(Run& run) {
  if (auto ok = args::check(run.args, {{"dry-run"}}, 3, 3, "qor desktop set <agent> <key> <value> [--dry-run]"); !ok)
    return std::unexpected(ok.error());
  bool dry = args::has(run.args, "dry-run");
  const auto& p = run.args.positional;
  // A dry run enters with_world as a reader, and prefs::set is told about it too; the two must
  // agree. The indexes are valid because check demanded exactly three positionals.
  return with_world(run, !dry, [&](connection::Ctx& c) { return prefs::set(c, p[0], p[1], p[2], dry); });
}

}  // namespace qor::dev::cmd
