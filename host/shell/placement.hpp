#pragma once
// Popover placement arithmetic: pure functions of the icon, the monitors and the popover's size.
#include <cstddef>
#include <optional>
#include <vector>

namespace qor::placement {

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  bool contains(double px, double py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// A monitor in both coordinate spaces: physical desktop pixels and the framework's logical points.
struct Monitor {
  Rect physical;
  Rect logical;
  double scale = 1;
};

struct Input {
  Rect icon;
  bool icon_logical = false;
  std::vector<Monitor> monitors;
  double popover_scale = 1;  // the popover's current scale, used when no monitor holds the icon
  double width_points = 340;
  double height_points = 420;
};

struct Placement {
  double x = 0, y = 0;               // physical top-left
  std::optional<double> anchor;      // physical y of the icon's top edge when standing on it
  std::optional<std::size_t> monitor;  // the monitor the popover lands on
  double scale = 1;                  // that monitor's scale (or the popover's own without one)
};

// Where the popover goes for a click on the icon.
Placement place(const Input& in);

// Height in points the popover takes for a requested height.
double fit_height(double requested_points);

inline constexpr double min_height = 120;
inline constexpr double max_height = 560;

// Physical y of the popover's top edge that keeps its bottom edge on `anchor`.
double anchored_top(double anchor, double scale, double height_points);

// Converts a physical point on a monitor back to logical points.
double to_logical_x(const Monitor& m, double physical_x);
double to_logical_y(const Monitor& m, double physical_y);

}  // namespace qor::placement
