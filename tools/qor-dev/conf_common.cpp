/*
 * Small text and JSON helpers for configuration documents that keep their lines: splitting text,
 * comparing key paths, stepping into nested values and decoding escapes. None keeps state between
 * calls.
 */
#include "conf_common.hpp"

#include <algorithm>

namespace qor::dev::conf_common {

// The views point into text, so text must outlive them. "a\nb\n" gives "a" and "b" with no empty
// third line, and empty text gives no lines.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> raw;
  for (size_t start = 0; start < text.size();) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      raw.push_back(text.substr(start));
      break;
    }
    raw.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return raw;
}

bool has_prefix(const std::vector<std::string>& path, const std::vector<std::string>& prefix) {
  return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// With from equal to segs.size() no step is taken and a copy of v itself comes back.
std::optional<conf::json> value_under(const conf::json& v, const std::vector<std::string>& segs, size_t from) {
  const conf::json* cur = &v;
  for (size_t i = from; i < segs.size(); ++i) {
    if (!cur->is_object() || !cur->contains(segs[i])) return std::nullopt;
    cur = &(*cur)[segs[i]];
  }
  return *cur;
}

int hex_digit(char h) {
  return (h >= '0' && h <= '9') ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // U+00E9 takes this branch: 0xE9 >> 6 is 3, giving 0xC3, and the low six bits 0x29 give 0xA9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace qor::dev::conf_common
