#pragma once
#include <string>
#include <string_view>

#include "envelope.hpp"
#include "paths.hpp"

namespace qor::dev::routes {

// The custom routes file (world/routes.json, owner only: it keeps each route's key).
// A route: id, name, protocols, baseUrl, models [{name, longContext}], key, revision.
Result<json> load(const Paths& p);
Result<void> save(const Paths& p, const json& list);
const json* find(const json& list, std::string_view id);
// The `route` answer: the gateway's built-in route first, then the custom ones, no keys.
json entries(const json& list);
// The custom routes an agent can use: those that speak one of its protocols.
json for_agent(const json& list, const json& spec);
bool compatible(const json& route, const json& spec);
std::string host_of(std::string_view url);
// http:// or https:// followed by something that is neither a space nor a slash.
bool address_ok(std::string_view url);

}  // namespace qor::dev::routes
