#pragma once
#include "config_file.hpp"

namespace qor::dev::conf_toml {
// TOML configuration files, the subset agents use: tables, dotted and quoted keys, strings,
// numbers, booleans, dates (kept as text), one-line arrays and inline tables, comments.
// Multi-line strings and arrays are refused as unsupported.
conf::Parsed parse(std::string_view text);
}
