/*
 * Dispatches configuration text to the parser of its format and holds the helpers for format
 * names, dotted keys and display. The formats share split_key, so a key addresses the same levels
 * in each.
 */
#include "config_file.hpp"

#include "conf_json.hpp"
#include "conf_toml.hpp"
#include "conf_yaml.hpp"

namespace qor::dev::conf {

Parsed parse(Format f, std::string_view text) {
  switch (f) {
    case Format::json: return conf_json::parse(text);
    case Format::toml: return conf_toml::parse(text);
    case Format::yaml: return conf_yaml::parse(text);
  }
  return std::unexpected(ParseError{0, 0, "unknown format"});
}

std::optional<Format> format_named(std::string_view name) {
  if (name == "json") return Format::json;
  if (name == "toml") return Format::toml;
  if (name == "yaml") return Format::yaml;
  return std::nullopt;
}

// Cuts at every dot, with no way to escape one. The result has at least one segment: "" gives one
// empty segment, "a..b" gives a, an empty one and b.
std::vector<std::string> split_key(std::string_view key) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t pos = key.find('.', start);
    out.emplace_back(key.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
    if (pos == std::string_view::npos) break;
    start = pos + 1;
  }
  return out;
}

std::string display(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_array()) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) out += ", ";
      out += display(v[i]);
    }
    return out;
  }
  return v.dump();
}

}  // namespace qor::dev::conf
