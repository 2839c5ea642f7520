#pragma once
#include "config_file.hpp"

namespace qor::dev::conf_json {
// JSON configuration files: the whole file is one object.
conf::Parsed parse(std::string_view text);
}
