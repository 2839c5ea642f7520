#include "placement.hpp"

#include <algorithm>
#include <cmath>

namespace qor::placement {
namespace {

std::optional<std::size_t> monitor_at(const std::vector<Monitor>& monitors, double x, double y, bool logical) {
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const Rect& r = logical ? monitors[i].logical : monitors[i].physical;
    if (r.contains(x, y)) return i;
  }
  return std::nullopt;
}

}  // namespace

Placement place(const Input& in) {
  // A logical icon rectangle is converted with the scale of the monitor that holds the icon:
  // the popover may still sit on another monitor (with another scale) from its last showing.
  Rect icon = in.icon;
  if (in.icon_logical) {
    if (auto m = monitor_at(in.monitors, icon.x, icon.y, true)) {
      const Monitor& mon = in.monitors[*m];
      icon = {mon.physical.x + (icon.x - mon.logical.x) * mon.scale, mon.physical.y + (icon.y - mon.logical.y) * mon.scale,
              icon.w * mon.scale, icon.h * mon.scale};
    } else {
      double s = in.popover_scale;
      icon = {icon.x * s, icon.y * s, icon.w * s, icon.h * s};
    }
  }

  Placement out;
  auto m = monitor_at(in.monitors, icon.x, icon.y, false);
  // The popover's physical size is the one it will have on the monitor it lands on.
  double s = m ? in.monitors[*m].scale : in.popover_scale;
  double ow = in.width_points * s;
  double oh = in.height_points * s;
  double x0 = icon.x + icon.w / 2 - ow / 2;
  out.scale = s;
  out.monitor = m;
  if (m) {
    const Rect& f = in.monitors[*m].physical;
    out.x = std::max(std::min(x0, f.x + f.w - ow), f.x);
    if (icon.y + icon.h / 2 < f.y + f.h / 2) {
      out.y = icon.y + icon.h;
    } else {
      out.y = icon.y - oh;
      out.anchor = icon.y;
    }
  } else {
    out.x = std::max(x0, 0.0);
    out.y = icon.y + icon.h;
  }
  return out;
}

double fit_height(double requested) {
  if (!std::isfinite(requested)) return min_height;
  return std::clamp(std::ceil(requested), min_height, max_height);
}

double anchored_top(double anchor, double scale, double height_points) { return anchor - scale * height_points; }

double to_logical_x(const Monitor& m, double px) { return m.logical.x + (px - m.physical.x) / m.scale; }
double to_logical_y(const Monitor& m, double py) { return m.logical.y + (py - m.physical.y) / m.scale; }

}  // namespace qor::placement
