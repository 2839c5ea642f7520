#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config_file.hpp"

namespace qor::dev::conf_common {
// Pieces the line-keeping TOML and YAML documents share.

// The lines of a file without their '\n'; a '\r' stays so a rewrite gives it back.
std::vector<std::string_view> split_lines(std::string_view text);

// Lines joined back into a file; the last gets a '\n' only if the file had one.
template <class Line>
std::string join_lines(const std::vector<Line>& lines, bool final_newline) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    out += lines[i].raw;
    if (i + 1 < lines.size() || final_newline) out += '\n';
  }
  return out;
}

// What a value holds under segs[from..]: none where a step is missing or not an object.
std::optional<conf::json> value_under(const conf::json& v, const std::vector<std::string>& segs, size_t from);

bool has_prefix(const std::vector<std::string>& path, const std::vector<std::string>& prefix);

// The value of a hexadecimal digit, or -1.
int hex_digit(char h);

void append_utf8(std::string& out, std::uint32_t cp);
}  // namespace qor::dev::conf_common
