#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "envelope.hpp"

namespace qor::dev::catalog {

// The demo world's fixed data (world.json, built into the binary): agent definitions,
// gateway models, seed and scenarios.
const json& world();
const json* agent(std::string_view id);
std::string tool_version();
std::string gateway_host();
std::string gateway_url(std::string_view flavour);  // "openai" or "anthropic"
std::vector<std::string> models();                  // as the gateway lists them, duplicates included
std::vector<std::string> unique_models();
std::string key_prefix();
std::string console_origin();

// Small accessors over a definition with defaults.
std::string str(const json& j, std::string_view key, std::string fallback = {});
bool flag(const json& j, std::string_view key, bool fallback = false);
const json& list(const json& j, std::string_view key);

}  // namespace qor::dev::catalog
