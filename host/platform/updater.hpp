#pragma once
// The self-update facility: finds a newer signed release at the update endpoint, downloads it with
// progress, checks its signature and puts it in place of the installed program. The network and
// file work runs on a thread of its own; answers and events come back on the caller's thread.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QThread>
#include <nlohmann/json.hpp>

namespace qor::platform {

struct UpdateSettings {
  std::string endpoint;     // the release description's address; empty: updates are off
  std::string public_key;   // base64 of the two-line minisign key file
  std::string version;      // the running program's version
  std::filesystem::path program;  // the installed program file that an update replaces
};

inline constexpr std::chrono::milliseconds check_limit{30'000};
// No data for this long ends a download.
inline constexpr std::chrono::milliseconds download_stall_limit{60'000};
inline constexpr std::uint64_t largest_artifact = std::uint64_t(1) << 30;
// Progress is reported in chunks of at least this size (and once at the end).
inline constexpr std::uint64_t progress_step = 64 * 1024;

inline constexpr const char* not_configured = "updates are not configured in this build";

// The page's view of a found release: {"version", "notes", "pubDate"}.
using Found = std::optional<nlohmann::ordered_json>;
using CheckDone = std::function<void(std::expected<Found, std::string>)>;
// Download events: {"event":"Started","contentLength":n|null}, {"event":"Progress","chunkLength":n},
// {"event":"Finished"}.
using EventSink = std::function<void(const nlohmann::ordered_json&)>;
using InstallDone = std::function<void(std::expected<std::uint64_t, std::string>)>;

class Updater : public QObject {
 public:
  explicit Updater(UpdateSettings settings, QObject* parent = nullptr);
  ~Updater() override;

  bool configured() const { return !settings_.endpoint.empty() && !settings_.public_key.empty(); }
  const UpdateSettings& settings() const { return settings_; }

  void check(std::chrono::milliseconds limit, CheckDone done);
  // Installs the release that the last check found, when its version is `version`.
  void install(std::string version, EventSink on_event, InstallDone done);

  class Worker;

 private:
  UpdateSettings settings_;
  QThread thread_;
  Worker* worker_ = nullptr;
};

}  // namespace qor::platform
