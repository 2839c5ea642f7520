/*
 * Shows, hides, places and sizes the popover and brings the main window forward, with failed
 * window steps going to the log instead of the caller. A tray click runs toggle_popover, which
 * takes its position from placement::place and stores the resulting anchor in Popover. A later
 * size_popover reads that anchor to keep the bottom edge in place. The blur time left by
 * popover_blurred decides whether the next click may reopen the popover.
 */
#include "windows.hpp"

#include "log.hpp"
#include "names.hpp"

namespace qor::windows {
namespace {

const std::string& main_label() { return names::get().windows.main; }
const std::string& popover_label() { return names::get().windows.popover; }

}  // namespace

bool popover(WindowHost& host) {
  if (host.exists(popover_label())) return true;
  log::failed("window.popover", "popover window is gone");
  return false;
}

void reveal_main(WindowHost& host) {
  const auto& m = main_label();
  if (!host.exists(m)) {
    log::failed("window.main.show", "main window is gone");
    return;
  }
  // The window is restored and shown before it is focused, and the first failure ends the
  // sequence.
  for (auto step : {&WindowHost::unminimize, &WindowHost::show, &WindowHost::focus}) {
    auto r = (host.*step)(m);
    if (!r) {
      log::report("window.main.show", r);
      return;
    }
  }
}

// JSON null counts as no navigation. A failed emit is logged and the window is still revealed.
void show_main(WindowHost& host, const std::optional<nlohmann::json>& navigation) {
  if (navigation && !navigation->is_null()) {
    log::report("navigate.emit", host.emit(names::get().events.navigate, nlohmann::ordered_json(*navigation), main_label()));
  }
  reveal_main(host);
}

void hide(WindowHost& host) {
  if (!popover(host)) return;
  log::report("window.popover.hide", host.hide(popover_label()));
}

// The time is stored even if the hide failed, because toggle_popover needs it to recognise the
// click that took the focus away.
void popover_blurred(WindowHost& host, Popover& state, Clock::time_point now) {
  hide(host);
  state.blurred_at.set(now);
}

void toggle_popover(WindowHost& host, Popover& state, const placement::Rect& icon, bool icon_logical,
                    Clock::time_point now) {
  const auto& p = popover_label();
  if (!popover(host)) return;
  auto blurred = state.blurred_at.get();
  // With a blur at 1000 ms, a click at 1100 ms is within the 250 ms guard, while one at 1250 ms is
  // not.
  bool just_blurred = blurred && now - *blurred < reopen_guard;
  auto visible = host.visible(p);
  if (!visible) {
    log::report("window.popover.toggle", std::unexpected(visible.error()));
    return;
  }
  if (*visible) {
    log::report("window.popover.toggle", host.hide(p));
    return;
  }
  // The blur has just closed the popover, so reopening it here would make a closing click
  // impossible.
  if (just_blurred) return;

  placement::Input in;
  in.icon = icon;
  in.icon_logical = icon_logical;
  in.monitors = host.monitors();
  in.popover_scale = host.scale(p);
  if (auto inner = host.inner_logical(p)) {
    in.width_points = inner->w;
    in.height_points = inner->h;
  } else {
    log::report("window.popover.toggle", std::unexpected(inner.error()));
    return;
  }
  auto where = placement::place(in);
  // Stored even when empty, which clears the anchor of an earlier showing that stood on the icon.
  state.anchor.set(where.anchor);

  // Moving comes first so that the popover appears at its new place.
  for (auto step : {std::function<std::expected<void, std::string>()>([&] { return host.move_physical(p, where.x, where.y); }),
                    std::function<std::expected<void, std::string>()>([&] { return host.show(p); }),
                    std::function<std::expected<void, std::string>()>([&] { return host.focus(p); })}) {
    auto r = step();
    if (!r) {
      log::report("window.popover.toggle", r);
      return;
    }
  }
  // Asked after the popover is shown, so a failed showing does not use up the refresh interval.
  bool due = refresh_due(state, now);
  log::report("window.popover.toggle", host.emit(names::get().events.popover_shown, due, p));
}

void size_popover(WindowHost& host, Popover& state, double height_points) {
  const auto& p = popover_label();
  if (!popover(host)) return;
  double s = host.scale(p);
  auto inner = host.inner_logical(p);
  if (!inner) {
    log::report("window.popover.size", std::unexpected(inner.error()));
    return;
  }
  double hh = placement::fit_height(height_points);
  auto r = host.resize_logical(p, inner->w, hh);
  if (!r) {
    log::report("window.popover.size", r);
    return;
  }
  // With anchor 1040, scale 2 and height 300, the top goes to 1040 - 600 = 440. Without an anchor
  // the top edge is not moved.
  if (auto anchor = state.anchor.get()) {
    auto outer = host.outer_physical(p);
    if (!outer) {
      log::report("window.popover.size", std::unexpected(outer.error()));
      return;
    }
    log::report("window.popover.size", host.move_physical(p, outer->x, placement::anchored_top(*anchor, s, hh)));
  }
}

// Test and update happen under one lock, so two callers cannot both claim the same refresh. A
// refused call leaves the time alone: calls at 0, 2 and 3 seconds give true, false, true.
bool refresh_due(Popover& state, Clock::time_point now) {
  return state.refreshed_at.with([&](std::optional<Clock::time_point>& at) {
    if (at && now - *at < refresh_spacing) return false;
    at = now;
    return true;
  });
}

void exit(WindowHost& host, std::string_view from) {
  nlohmann::ordered_json detail;
  detail["from"] = std::string(from);
  log::event("app.quit", "ok", detail);
  host.exit(0);
}

}  // namespace qor::windows
