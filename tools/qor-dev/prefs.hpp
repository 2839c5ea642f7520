#pragma once
#include <string>

#include "config_file.hpp"
#include "connection.hpp"

namespace qor::dev::prefs {

// The agent's preferences as they stand in its file (a missing key is the agent's default;
// a value that matches no option is a custom one).
json fields(const json& spec, const conf::Document* doc);
// `desktop set`: changes one preference, or the default model when the key is "model".
Result<json> set(connection::Ctx& c, const std::string& id, const std::string& key, const std::string& value, bool dry_run);

}  // namespace qor::dev::prefs
