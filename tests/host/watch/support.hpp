#pragma once
// Helpers shared by the watcher's tests: temporary folders, a counting emitter, the log.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/log.hpp"
#include "watch/watch.hpp"

namespace watch_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "qor-watch-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = fs::canonical(pattern);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& rest) const { return path_ / rest; }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::trunc);
  out << text;
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts calls of the emitter and when they came.
class Events {
 public:
  qor::Watch::Emit emit() {
    return [this]() -> std::expected<void, std::string> {
      {
        std::lock_guard guard(lock_);
        at_.push_back(Clock::now());
      }
      changed_.notify_all();
      return {};
    };
  }
  std::size_t count() const {
    std::lock_guard guard(lock_);
    return at_.size();
  }
  Clock::time_point at(std::size_t i) const {
    std::lock_guard guard(lock_);
    return at_.at(i);
  }
  // True once at least `n` events came within `limit`.
  bool wait_for(std::size_t n, Clock::duration limit = 3s) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, limit, [&] { return at_.size() >= n; });
  }
  // Waits past any burst in flight, then reports the total.
  std::size_t settled() {
    std::this_thread::sleep_for(qor::watch::quiet_period + 500ms);
    return count();
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Clock::time_point> at_;
};

// The log file is process-wide and fixed once; it lives outside every watched home.
inline const fs::path& log_home() {
  static TempDir dir;
  static bool once = (qor::log::init(dir.path()), true);
  (void)once;
  return dir.path();
}

// The log lines written since it was made.
class LogTail {
 public:
  LogTail() : start_(size()) {}
  std::vector<nlohmann::json> lines(std::string_view what = {}) const {
    std::ifstream in(qor::log::file());
    in.seekg(static_cast<std::streamoff>(start_));
    std::vector<nlohmann::json> out;
    for (std::string l; std::getline(in, l);) {
      auto j = nlohmann::json::parse(l);
      if (what.empty() || j["what"] == what) out.push_back(j);
    }
    return out;
  }

 private:
  static std::uintmax_t size() {
    log_home();
    std::error_code ec;
    auto n = fs::file_size(qor::log::file(), ec);
    return ec ? 0 : n;
  }
  std::uintmax_t start_;
};

}  // namespace watch_test
