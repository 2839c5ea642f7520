#pragma once
// The switches the program adds to the page engine's own, chosen before the engine starts.
#include <string>
#include <vector>

namespace qor::engine_flags {

struct Size {
  int width;
  int height;
};

// The main window's size when it opens.
inline constexpr Size main_window{1040, 700};

// The side, in pixels, of the tiles the engine draws a layer of `extent` pixels into, chosen so
// that whole tiles cover the layer with as little left over as the engine's usual 256 allows. Each
// tile keeps a one-pixel border around the content it holds, so 256-pixel tiles cover 254 pixels:
// a 1040-pixel window needs five of them across, the last holding 16 pixels. The engine keeps a
// second set of tiles for five seconds after every change, so what is left over counts twice.
int tile_side(int extent);

// The switches to add to `given` (the engine's switches as the user gave them): one renderer
// process for both pages, and tiles that fit the main window. A switch already in `given` is left
// as the user set it.
std::vector<std::string> added(const std::vector<std::string>& given, Size window = main_window);

// Splits a flags variable's text into words at white space, as the engine reads it.
std::vector<std::string> split(const std::string& text);

}  // namespace qor::engine_flags
