/*
 * Carries out window operations by label on the Qt windows in a map, and reports a window that no
 * longer exists as an error text where the return type allows one. It also translates between Qt's
 * logical coordinates and the physical pixels that placement works in, choosing the monitor that
 * contains the point. Events go through the same map, to one window or to all that are left.
 */
#include "window_host.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace qor::platform {
namespace {

std::string gone(std::string_view label) { return std::string(label) + " window is gone"; }

}  // namespace

// An unknown label and an entry whose window is gone both give null, so callers need one test for
// the two cases.
WebWindow* QtWindowHost::get(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.data();
}

bool QtWindowHost::exists(std::string_view label) { return get(label) != nullptr; }

std::expected<bool, std::string> QtWindowHost::visible(std::string_view label) {
  auto* w = get(label);
  if (!w) return std::unexpected(gone(label));
  return w->isVisible();
}

std::expected<void, std::string> QtWindowHost::show(std::string_view label) {
  auto* w = get(label);
  if (!w) return std::unexpected(gone(label));
  w->show();
  w->raise();
  return {};
}

std::expected<void, std::string> QtWindowHost::hide(std::string_view label) {
  auto* w = get(label);
  if (!w) return std::unexpected(gone(label));
  w->hide();
  return {};
}

std::expected<void, std::string> QtWindowHost::unminimize(std::string_view label) {
  auto* w = get(label);
  if (!w) return std::unexpected(gone(label));
  // Clears only the minimized bit, so a maximized window comes back maximized.
  if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
  return {};
}

std::expected<void, std::string> QtWindowHost::focus(std::string_view label) {
  auto* w = get(label);
  if (!w) return std::unexpected(gone(label));
  w->activateWindow();
  w->setFocus(Qt::ActiveWindowFocusReason);
  return {};
}

double QtWindowHost::scale(std::string_view label) {
  auto* w = get(label);
  // No error can be returned here, so a missing window counts as unscaled.
  if (!w) return 1;
  return w->devicePixelRatioF();
}

// Qt keeps a screen's top-left in native pixels and scales sizes from there.
std::vector<placement::Monitor> QtWindowHost::monitors() {
  std::vector<placement::Monitor> out;
  for (QScreen* s : QGuiApplication::screens()) {
    QRect g = s->geometry();
    double r = s->devicePixelRatio();
    placement::Monitor m;
    m.logical = {double(g.x()), double(g.y()), double(g.width()), double(g.height())};
    // Only the size is multiplied: a screen at x 1920, 1440 wide with ratio 2, becomes 2880 wide
    // and still starts at 1920.
    m.physical = {double(g.x()), double(g.y()), g.width() * r, g.height() * r};
    m.scale = r;
    out.push_back(m);
  }
  return out;
}

std::expected<placement::Rect, std::string> QtWindowHost::inner_logical(std::string_view label) {
  auto* w = get(label);
  if (!w) return std::unexpected(gone(label));
  return placement::Rect{double(w->x()), double(w->y()), double(w->width()), double(w->height())};
}

std::expected<placement::Rect, std::string> QtWindowHost::outer_physical(std::string_view label) {
  auto* w = get(label);
  if (!w) return std::unexpected(gone(label));
  QRect f = w->frameGeometry();
  // The offset within the monitor is scaled, not the whole coordinate: with an origin of 1920 and
  // scale 2, a frame at 2020 lands at 1920 + 100 * 2 = 2120.
  for (const auto& m : monitors())
    if (m.logical.contains(f.x(), f.y()))
      return placement::Rect{m.physical.x + (f.x() - m.logical.x) * m.scale,
                             m.physical.y + (f.y() - m.logical.y) * m.scale, f.width() * m.scale,
                             f.height() * m.scale};
  // Reached when the frame's top-left corner is on no monitor, for instance when the window is
  // partly off the left edge.
  double r = w->devicePixelRatioF();
  return placement::Rect{double(f.x()), double(f.y()), f.width() * r, f.height() * r};
}

std::expected<void, std::string> QtWindowHost::move_physical(std::string_view label, double x, double y) {
  auto* w = get(label);
  if (!w) return std::unexpected(gone(label));
  // The target point picks the monitor, not the window's present place, so a move to a screen with
  // another scale uses that screen's scale.
  for (const auto& m : monitors())
    if (m.physical.contains(x, y)) {
      w->move(int(std::lround(placement::to_logical_x(m, x))), int(std::lround(placement::to_logical_y(m, y))));
      return {};
    }
  // A point outside every monitor is divided by the window's own ratio: 300 at ratio 2 becomes
  // 150.
  double r = w->devicePixelRatioF();
  w->move(int(std::lround(x / r)), int(std::lround(y / r)));
  return {};
}

std::expected<void, std::string> QtWindowHost::resize_logical(std::string_view label, double wd, double ht) {
  auto* w = get(label);
  if (!w) return std::unexpected(gone(label));
  w->resize(int(std::lround(wd)), int(std::lround(ht)));
  return {};
}

std::expected<void, std::string> QtWindowHost::emit(std::string_view event, const nlohmann::ordered_json& payload,
                                                    std::string_view target) {
  QString name = QString::fromUtf8(event.data(), qsizetype(event.size()));
  QString tgt = QString::fromUtf8(target.data(), qsizetype(target.size()));
  // A named target that is gone is an error, while an empty target means every window and skips
  // those that are gone.
  if (!target.empty()) {
    auto* w = get(target);
    if (!w) return std::unexpected(gone(target));
    w->send(name, tgt, payload);
    return {};
  }
  for (auto& [label, w] : windows_)
    if (w) w->send(name, tgt, payload);
  return {};
}

void QtWindowHost::exit(int code) { QCoreApplication::exit(code); }

}  // namespace qor::platform
