#pragma once
#include "config_file.hpp"

namespace qor::dev::conf_yaml {
// YAML configuration files, the subset agents use: block mappings indented with spaces,
// scalar lists, plain and quoted scalars, one-line flow lists and maps, literal and folded
// blocks, comments. Anchors, aliases, tags and mappings inside lists are refused.
conf::Parsed parse(std::string_view text);
}
