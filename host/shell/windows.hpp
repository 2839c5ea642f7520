#pragma once
// Window operations of the host: the popover at the tray icon, revealing the main window, exit.
// They run on the event-loop thread and never fail their callers: failures go to the log.
#include <chrono>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "placement.hpp"

namespace qor {

using Clock = std::chrono::steady_clock;

// What the operations need of the framework; the Qt layer implements it, tests fake it.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual bool exists(std::string_view label) = 0;
  virtual std::expected<bool, std::string> visible(std::string_view label) = 0;
  virtual std::expected<void, std::string> show(std::string_view label) = 0;
  virtual std::expected<void, std::string> hide(std::string_view label) = 0;
  virtual std::expected<void, std::string> unminimize(std::string_view label) = 0;
  virtual std::expected<void, std::string> focus(std::string_view label) = 0;
  virtual double scale(std::string_view label) = 0;
  virtual std::vector<placement::Monitor> monitors() = 0;
  // Logical size of the window's content.
  virtual std::expected<placement::Rect, std::string> inner_logical(std::string_view label) = 0;
  virtual std::expected<placement::Rect, std::string> outer_physical(std::string_view label) = 0;
  virtual std::expected<void, std::string> move_physical(std::string_view label, double x, double y) = 0;
  virtual std::expected<void, std::string> resize_logical(std::string_view label, double w, double h) = 0;
  // target empty: every window.
  virtual std::expected<void, std::string> emit(std::string_view event, const nlohmann::ordered_json& payload,
                                                std::string_view target) = 0;
  virtual void exit(int code) = 0;
};

// Three values, each behind its own lock.
class Popover {
 public:
  template <typename T>
  class Guarded {
   public:
    std::optional<T> get() {
      std::lock_guard g(lock_);
      return value_;
    }
    void set(std::optional<T> v) {
      std::lock_guard g(lock_);
      value_ = v;
    }
    template <typename F>
    auto with(F&& f) {
      std::lock_guard g(lock_);
      return f(value_);
    }

   private:
    std::mutex lock_;
    std::optional<T> value_;
  };

  Guarded<Clock::time_point> blurred_at;
  Guarded<Clock::time_point> refreshed_at;
  Guarded<double> anchor;
};

namespace windows {

inline constexpr auto reopen_guard = std::chrono::milliseconds(250);
inline constexpr auto refresh_spacing = std::chrono::seconds(3);

bool popover(WindowHost& host);
void reveal_main(WindowHost& host);
void show_main(WindowHost& host, const std::optional<nlohmann::json>& navigation);
void hide(WindowHost& host);
void popover_blurred(WindowHost& host, Popover& state, Clock::time_point now);
void toggle_popover(WindowHost& host, Popover& state, const placement::Rect& icon, bool icon_logical,
                    Clock::time_point now);
void size_popover(WindowHost& host, Popover& state, double height_points);
bool refresh_due(Popover& state, Clock::time_point now);
void exit(WindowHost& host, std::string_view from);

}  // namespace windows
}  // namespace qor
