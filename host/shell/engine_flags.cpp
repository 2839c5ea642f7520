/*
 * Works out the switches to add to the engine's flags, with tile_side() supplying the tile sizes
 * and has_switch() keeping out those already given.
 */
#include "shell/engine_flags.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace qor::engine_flags {

namespace {

constexpr int usual_tile = 256;
constexpr int tile_border = 1;

// Requiring the equals sign after the name keeps a longer switch with the same beginning from
// matching.
bool has_switch(const std::vector<std::string>& given, const std::string& name) {
  return std::any_of(given.begin(), given.end(), [&](const std::string& flag) {
    return flag == name || flag.starts_with(name + "=");
  });
}

}  // namespace

int tile_side(int extent) {
  constexpr int usual_content = usual_tile - 2 * tile_border;
  if (extent <= 0) return usual_tile;
  // 1040 / 254 is 4.09, so 4 tiles of 260 and a side of 262; 700 gives 3 tiles of 234 and a side
  // of 236.
  const int count = std::max(1, int(std::lround(double(extent) / usual_content)));
  // Rounds up, so the tiles never fall short of the extent.
  const int content = (extent + count - 1) / count;
  return content + 2 * tile_border;
}

std::vector<std::string> added(const std::vector<std::string>& given, Size window) {
  const std::pair<std::string, std::string> wanted[] = {
      {"--renderer-process-limit", "1"},
      {"--default-tile-width", std::to_string(tile_side(window.width))},
      {"--default-tile-height", std::to_string(tile_side(window.height))},
  };
  std::vector<std::string> out;
  for (const auto& [name, value] : wanted)
    if (!has_switch(given, name)) out.push_back(name + "=" + value);
  return out;
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

}  // namespace qor::engine_flags
