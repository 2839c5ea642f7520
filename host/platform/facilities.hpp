#pragma once
// The framework facilities the page may use (fx: commands), each checked against the window's grants.
#include <functional>
#include <string>

#include "webview.hpp"

namespace qor::platform {

struct FacilityContext {
  WebWindow* window;                 // the calling window
  std::function<void()> relaunch;    // restarts the program
};

void call_facility(const FacilityContext& ctx, const std::string& name, const nlohmann::json& args, Answer answer);

}  // namespace qor::platform
