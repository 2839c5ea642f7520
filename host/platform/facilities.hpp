#pragma once
// The framework facilities the page may use (fx: commands), each checked against the window's grants.
#include <filesystem>
#include <functional>
#include <string>

#include "updater.hpp"
#include "webview.hpp"

namespace qor::platform {

struct FacilityContext {
  WebWindow* window;                 // the calling window
  std::function<void()> relaunch;    // restarts the program
  Updater* updater = nullptr;        // the self-update facility
  std::filesystem::path qor_home;    // the tool's home folder in use
};

// Download events of fx:updater.install, sent to the calling window with the caller's id.
inline constexpr const char* updater_event = "fx:updater.event";

void call_facility(const FacilityContext& ctx, const std::string& name, const nlohmann::json& args, Answer answer);

}  // namespace qor::platform
