#pragma once
#include "connection.hpp"

namespace qor::dev::agent_view {

// The records the program reads about one agent, all computed from the files as they are.
json record(const connection::Ctx& c, const json& spec);
json version_rows(const json& spec, const json& agent_state, bool all_fresh);
Result<json> preview(const connection::Ctx& c, const std::string& id);
Result<json> config(const connection::Ctx& c, const std::string& id);
// Shared refusals for agents that have no connection to look at.
Result<void> require_persistent(const connection::Ctx& c, const std::string& id);

}  // namespace qor::dev::agent_view
