#include "log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <system_error>

#include "../bridge/paths.hpp"

namespace qor::log {
namespace {

std::once_flag file_once;
std::filesystem::path file_path;  // written once under file_once, then only read

struct Window {
  std::mutex lock;
  std::uint64_t start = 0;
  int count = 0;
};
Window& window() {
  static Window w;
  return w;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

void init(const std::filesystem::path& home) {
  std::call_once(file_once, [&] { file_path = home / "logs" / "desktop.log"; });
}

std::filesystem::path file() { return file_path; }

std::uint64_t now_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::string line(std::string_view who, std::string_view what, std::uint64_t when, std::string_view result,
                 const nlohmann::ordered_json& detail) {
  nlohmann::ordered_json j;
  j["detail"] = detail;
  j["result"] = std::string(result);
  j["what"] = std::string(what);
  j["when"] = when;
  j["who"] = std::string(who);
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void emit(std::string_view text) {
  std::string whole(text);
  whole.push_back('\n');
  write_all(STDERR_FILENO, whole);
  if (file_path.empty()) return;
  if (!paths::ensure_private_dir(file_path.parent_path())) return;
  std::error_code ec;
  auto size = std::filesystem::file_size(file_path, ec);
  if (!ec && size >= rotate_at) {
    std::filesystem::path previous = file_path;
    previous += ".1";
    std::filesystem::rename(file_path, previous, ec);
  }
  int fd = ::open(file_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // One write per line: O_APPEND keeps concurrent lines whole.
  write_all(fd, whole);
  ::close(fd);
}

void event(std::string_view what, std::string_view result, const nlohmann::ordered_json& detail) {
  emit(line("shell", what, now_ms(), result, detail));
}

void passing(std::string_view what, std::string_view result, const nlohmann::ordered_json& detail) {
  std::string whole = line("shell", what, now_ms(), result, detail);
  whole.push_back('\n');
  write_all(STDERR_FILENO, whole);
}

void failed(std::string_view what, std::string_view error) {
  nlohmann::ordered_json detail;
  detail["error"] = std::string(error);
  event(what, "fail", detail);
}

void report(std::string_view what, const std::expected<void, std::string>& outcome) {
  if (!outcome) failed(what, outcome.error());
}

std::size_t scalar_count(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string first_scalars(std::string_view text, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == n) return std::string(text.substr(0, i));
      ++seen;
    }
  }
  return std::string(text);
}

void log_event_at(std::uint64_t now, std::string_view what, const nlohmann::json& detail) {
  {
    Window& w = window();
    std::lock_guard guard(w.lock);
    // A clock that went backwards counts as no time passed.
    if (now >= w.start && now - w.start >= window_ms) {
      w.start = now;
      w.count = 0;
    }
    if (w.count >= lines_per_window) return;
    ++w.count;
  }
  std::string text = detail.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  nlohmann::ordered_json logged;
  if (scalar_count(text) > longest_detail)
    logged = first_scalars(text, longest_detail);
  else
    logged = nlohmann::ordered_json::parse(text);
  emit(line("ui", first_scalars(what, longest_what), now, "fail", logged));
}

void log_event(std::string_view what, const nlohmann::json& detail) { log_event_at(now_ms(), what, detail); }

void reset_window_for_tests() {
  Window& w = window();
  std::lock_guard guard(w.lock);
  w.start = 0;
  w.count = 0;
}

}  // namespace qor::log
