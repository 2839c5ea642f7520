/*
 * Parses the embedded JSON into typed window, event and command names on the first call of get,
 * and ends the process if that fails.
 */
#include "names.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <nlohmann/json.hpp>

#include "names_text.hpp"

namespace qor::names {
namespace {

std::optional<Names> parse(const std::string& text) {
  // With exceptions turned off here, bad syntax gives a discarded value, which the next line
  // tests.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  // A missing key or a value that is not a string throws, so one bad entry rejects the whole text.
  try {
    Names n;
    const auto& w = j.at("windows");
    const auto& e = j.at("events");
    const auto& c = j.at("commands");
    n.windows.main = w.at("main").get<std::string>();
    n.windows.popover = w.at("popover").get<std::string>();
    n.events.changed = e.at("changed").get<std::string>();
    n.events.line = e.at("line").get<std::string>();
    n.events.settings = e.at("settings").get<std::string>();
    n.events.navigate = e.at("navigate").get<std::string>();
    n.events.popover_shown = e.at("popoverShown").get<std::string>();
    n.commands.remembered_overview = c.at("rememberedOverview").get<std::string>();
    return n;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

const std::string& text() {
  static const std::string t(embedded_names_json);
  return t;
}

const Names& get() {
  // Initialisation of a local static runs once even when threads race, and later calls return the
  // same object.
  static const Names n = [] {
    auto parsed = parse(text());
    if (!parsed) {
      std::fputs("names.json is malformed\n", stderr);
      std::abort();
    }
    return *parsed;
  }();
  return n;
}

}  // namespace qor::names
