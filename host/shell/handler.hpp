#pragma once
// The command dispatcher: the bridge's argument checks, the nine host commands and the facility grants.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/core.hpp"
#include "watch/watch.hpp"
#include "windows.hpp"

namespace qor::handler {

// Called once with the answer (ok) or the error value (a text).
using Reply = std::function<void(bool ok, nlohmann::ordered_json value)>;

struct Context {
  WindowHost& windows;
  Popover& popover;
  Core& core;
  std::shared_ptr<Watch> watch;  // null when the watcher did not start
  // Runs a function on the event-loop thread, in posting order.
  std::function<void(std::function<void()>)> post;
  // The same after a delay; without it, streamed lines are paced only by the event loop.
  std::function<void(std::chrono::milliseconds, std::function<void()>)> post_later = {};
};

bool is_host_command(std::string_view command);

// The bridge's own check of argument types and required arguments, before any work.
std::expected<void, std::string> check_args(std::string_view command, const nlohmann::json& args);

// Runs a host command from `window`. Synchronous commands reply before returning;
// asynchronous ones reply later on the event-loop thread.
void dispatch(Context& ctx, std::string_view window, std::string_view command, const nlohmann::json& args,
              Reply reply);

// Which framework facilities (the fx: commands) a window may use.
bool facility_allowed(std::string_view window, std::string_view facility);

}  // namespace qor::handler
