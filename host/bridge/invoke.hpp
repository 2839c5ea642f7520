#pragma once
// The two tool commands of the page: qor and qor_stream.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core.hpp"

namespace qor::invoke {

// Arguments after the bridge's type check.
struct Call {
  std::vector<std::string> args;
  std::optional<std::string> stdin_text;
  std::optional<std::string> lang;
  std::optional<std::uint64_t> timeout_ms;
};

// Sends one qor://line payload to every window.
using LineSink = std::function<void(const nlohmann::ordered_json& line)>;

// Blocking (run on the pool). Answer: the Outcome; error: the CallError as compact JSON text.
std::expected<nlohmann::ordered_json, std::string> qor(Core& core, std::string_view window, const Call& call);
std::expected<nlohmann::ordered_json, std::string> qor_stream(Core& core, std::string_view window, const Call& call,
                                                              const std::string& id, const LineSink& sink);

}  // namespace qor::invoke
