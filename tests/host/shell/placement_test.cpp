#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shell/placement.hpp"

using namespace qor::placement;

namespace {

Monitor plain(double x, double y, double w, double h) { return {{x, y, w, h}, {x, y, w, h}, 1}; }

}  // namespace

TEST(Placement, SingleMonitorCases) {
  struct Case {
    const char* name;
    Rect icon;
    double want_x, want_y;
    bool anchored;
  } cases[] = {
      // Menu bar at the top: hangs below the icon, centred.
      {"top centre", {1000, 0, 24, 24}, 1012 - 170, 24, false},
      // Near the right edge: flush with the monitor's right edge.
      {"top right", {1900, 0, 20, 24}, 1920 - 340, 24, false},
      // Near the left edge: flush with the left edge.
      {"top left", {4, 0, 20, 24}, 0, 24, false},
      // Taskbar at the bottom: stands on the icon's top edge.
      {"bottom", {1700, 1050, 24, 30}, 1712 - 170, 1050 - 420, true},
      // Exactly on the middle counts as the lower half.
      {"middle", {500, 528, 24, 24}, 512 - 170, 528 - 420, true},
  };
  for (const auto& c : cases) {
    Input in;
    in.icon = c.icon;
    in.monitors = {plain(0, 0, 1920, 1080)};
    auto p = place(in);
    EXPECT_DOUBLE_EQ(p.x, c.want_x) << c.name;
    EXPECT_DOUBLE_EQ(p.y, c.want_y) << c.name;
    EXPECT_EQ(p.anchor.has_value(), c.anchored) << c.name;
    if (c.anchored) {
      EXPECT_DOUBLE_EQ(*p.anchor, c.icon.y) << c.name;
    }
  }
}

TEST(Placement, WithoutMonitorHangsBelowAndStaysOnScreen) {
  Input in;
  in.icon = {10, 5, 20, 20};
  auto p = place(in);
  EXPECT_DOUBLE_EQ(p.x, 0);  // centred would be negative
  EXPECT_DOUBLE_EQ(p.y, 25);
  EXPECT_FALSE(p.anchor);
  EXPECT_FALSE(p.monitor);
}

TEST(Placement, PopoverWiderThanMonitorKeepsLeftEdge) {
  Input in;
  in.icon = {100, 0, 20, 20};
  in.monitors = {plain(0, 0, 300, 800)};
  auto p = place(in);
  EXPECT_DOUBLE_EQ(p.x, 0);
}

// Two monitors with different scales, the popover last shown on the other one: the logical icon
// rectangle is converted with the scale of the monitor that holds the icon, and the popover's size
// is the one it will have there.
TEST(Placement, MixedScaleMonitorsUseTheIconsMonitor) {
  Monitor left{{0, 0, 3840, 2160}, {0, 0, 1920, 1080}, 2};          // 200 % laptop panel
  Monitor right{{3840, 0, 1920, 1080}, {3840, 0, 1920, 1080}, 1};   // 100 % external monitor
  Input in;
  in.monitors = {left, right};
  in.icon_logical = true;
  in.popover_scale = 2;  // last shown on the laptop panel
  in.icon = {5600, 0, 24, 24};  // logical, on the right monitor
  auto p = place(in);
  ASSERT_TRUE(p.monitor);
  EXPECT_EQ(*p.monitor, 1u);
  EXPECT_DOUBLE_EQ(p.scale, 1);
  // Icon centre 5612, popover 340 wide at scale 1, clamped to the right edge 5760.
  EXPECT_DOUBLE_EQ(p.x, 5760 - 340);
  EXPECT_DOUBLE_EQ(p.y, 24);

  // And the other way round: icon on the 200 % panel, popover last on the 100 % monitor.
  in.popover_scale = 1;
  in.icon = {1000, 0, 24, 24};
  p = place(in);
  ASSERT_TRUE(p.monitor);
  EXPECT_EQ(*p.monitor, 0u);
  EXPECT_DOUBLE_EQ(p.scale, 2);
  EXPECT_DOUBLE_EQ(p.x, (2000 + 24) - 340);  // centre 2024, half of 680 physical pixels
  EXPECT_DOUBLE_EQ(p.y, 48);
}

TEST(Placement, FitHeight) {
  struct Case {
    double in, want;
  } cases[] = {{0, 120},   {-5, 120},  {120.2, 121}, {900, 560}, {300, 300},
               {559.1, 560}, {std::numeric_limits<double>::quiet_NaN(), 120},
               {std::numeric_limits<double>::infinity(), 120}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(fit_height(c.in), c.want) << c.in;
}

TEST(Placement, AnchoredTopKeepsBottomEdge) {
  EXPECT_DOUBLE_EQ(anchored_top(1050, 1, 300), 750);
  EXPECT_DOUBLE_EQ(anchored_top(2100, 2, 300), 1500);
}
