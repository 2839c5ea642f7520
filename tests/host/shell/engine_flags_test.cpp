#include "shell/engine_flags.hpp"

#include <gtest/gtest.h>

namespace qor::engine_flags {
namespace {

// Columns (or rows) of tiles of side `tile` that cover `extent`, each holding its side less a
// one-pixel border on both sides.
int tiles_for(int extent, int tile) { return (extent + tile - 3) / (tile - 2); }

TEST(EngineFlagsTest, TilesCoverTheMainWindowExactlyAtWholeScales) {
  for (int scale : {1, 2, 3}) {
    for (int extent : {main_window.width, main_window.height}) {
      const int side = tile_side(extent * scale);
      const int count = tiles_for(extent * scale, side);
      SCOPED_TRACE(testing::Message() << "extent " << extent << " scale " << scale << " side " << side);
      // Whole tiles, and what is left over is less than one pixel row per tile.
      EXPECT_GE(count * (side - 2), extent * scale);
      EXPECT_LT(count * (side - 2) - extent * scale, count);
      // Never more tiles than the engine's usual ones would take.
      EXPECT_LE(count, tiles_for(extent * scale, 256));
    }
  }
  EXPECT_EQ(tile_side(1040), 262);
  EXPECT_EQ(tile_side(700), 236);
}

TEST(EngineFlagsTest, TileSidesStayNearTheUsualForAnySize) {
  for (int extent = 1; extent <= 4000; ++extent) {
    const int side = tile_side(extent);
    ASSERT_GE(tiles_for(extent, side) * (side - 2), extent) << extent;
    // Within half a tile of the usual; the wider the layer, the closer.
    if (extent >= 254) {
      ASSERT_GE(side, 190) << extent;
      ASSERT_LE(side, 384) << extent;
    }
    if (extent >= 1000) {
      ASSERT_GE(side, 224) << extent;
      ASSERT_LE(side, 290) << extent;
    }
  }
  EXPECT_EQ(tile_side(0), 256);
  EXPECT_EQ(tile_side(-5), 256);
}

TEST(EngineFlagsTest, AddsOnlyTheSwitchesTheUserHasNotGiven) {
  struct Case {
    std::vector<std::string> given;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{}, {"--renderer-process-limit=1", "--default-tile-width=262", "--default-tile-height=236"}},
      {{"--disable-gpu"}, {"--renderer-process-limit=1", "--default-tile-width=262", "--default-tile-height=236"}},
      {{"--renderer-process-limit=3", "--default-tile-height=512"}, {"--default-tile-width=262"}},
      // A longer switch that starts with the same text is another switch.
      {{"--default-tile-width-x=9"}, {"--renderer-process-limit=1", "--default-tile-width=262", "--default-tile-height=236"}},
      {{"--renderer-process-limit", "--default-tile-width=1", "--default-tile-height=1"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(added(c.given), c.want);
  EXPECT_EQ(added({}, {2080, 1400}),
            (std::vector<std::string>{"--renderer-process-limit=1", "--default-tile-width=262", "--default-tile-height=236"}));
}

TEST(EngineFlagsTest, SplitsAtRunsOfSpaces) {
  EXPECT_EQ(split("  --a=1   --b \t--c=x y "), (std::vector<std::string>{"--a=1", "--b", "--c=x", "y"}));
  EXPECT_TRUE(split("   ").empty());
}

}  // namespace
}  // namespace qor::engine_flags
