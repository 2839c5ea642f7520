#pragma once
#include <string>
#include <vector>

#include "envelope.hpp"
#include "paths.hpp"

namespace qor::dev::seed {

// Builds the world of a named scenario from scratch: the agents' files, sessions, sign-in,
// routes and recents, then the connections (and the mishaps) the scenario describes.
// The caller holds the world lock exclusively.
Result<void> build(const Paths& p, const std::string& scenario);
// Seeds on first use (QOR_DEV_SCENARIO names the scenario) and on QOR_DEV_RESET.
Result<void> ensure(const Paths& p);
std::vector<std::string> scenario_names();
bool has_scenario(const std::string& name);

}  // namespace qor::dev::seed
