/*
 * Turns events into single-line JSON records and writes them to stderr and, once init has set the
 * path, to a log file that rotates by size. event and failed build a record with line and pass it
 * to emit, while passing stops at stderr. Records from the page enter through log_event_at, which
 * first applies a rate limit shared by all callers. A failure to write the file is reported by
 * file_write on stderr alone.
 */
#include "log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <system_error>

#include "../bridge/paths.hpp"

namespace qor::log {
namespace {

std::once_flag file_once;
std::filesystem::path file_path;  // written once under file_once, then only read

// The count of page lines since start; lock guards both numbers.
struct Window {
  std::mutex lock;
  std::uint64_t start = 0;
  int count = 0;
};
Window& window() {
  static Window w;
  return w;
}

// Carries on after short writes and interrupted calls. On false, errno still holds the cause for
// the caller.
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

// Readers of the path take no lock, so this must finish before other threads log.
void init(const std::filesystem::path& home) {
  std::call_once(file_once, [&] { file_path = home / "logs" / "desktop.log"; });
}

std::filesystem::path file() { return file_path; }

std::uint64_t now_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

namespace {

std::string compact(const nlohmann::ordered_json& j) {
  // Invalid UTF-8 is replaced; the library's default would throw, and logging would fail on bad
  // input.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Every text (member names included) longer than `longest_text` scalars, cut and marked.
nlohmann::ordered_json cut_texts(const nlohmann::ordered_json& value) {
  auto cut = [](const std::string& text) {
    // A text has at least as many bytes as scalars, so a small byte size settles it without
    // counting.
    if (text.size() <= longest_text || scalar_count(text) <= longest_text) return text;
    return first_scalars(text, longest_text) + std::string(cut_mark);
  };
  if (value.is_string()) return cut(value.get_ref<const std::string&>());
  if (value.is_array()) {
    auto out = nlohmann::ordered_json::array();
    for (const auto& v : value) out.push_back(cut_texts(v));
    return out;
  }
  if (value.is_object()) {
    auto out = nlohmann::ordered_json::object();
    for (const auto& [k, v] : value.items()) out[cut(k)] = cut_texts(v);
    return out;
  }
  return value;
}

std::string make_line(std::string_view who, std::string_view what, std::uint64_t when, std::string_view result,
                      const nlohmann::ordered_json& detail) {
  nlohmann::ordered_json j;
  j["detail"] = detail;
  j["result"] = std::string(result);
  j["what"] = std::string(what);
  j["when"] = when;
  j["who"] = std::string(who);
  return compact(j);
}

}  // namespace

std::string line(std::string_view who, std::string_view what, std::uint64_t when, std::string_view result,
                 const nlohmann::ordered_json& detail) {
  // Tries three forms in turn: the full detail, the detail with long texts cut, then the start of
  // the detail's own JSON as one string.
  std::string text = make_line(who, what, when, result, detail);
  if (text.size() <= longest_line) return text;
  // Long texts go first; when the shape itself is too large, the detail becomes the start of its text.
  nlohmann::ordered_json shorter = cut_texts(detail);
  // This cuts by bytes and may split a character; compact then replaces the broken tail.
  std::string_view name = what.size() > longest_text ? what.substr(0, longest_text) : what;
  text = make_line(who, name, when, result, shorter);
  if (text.size() <= longest_line) return text;
  // Here JSON text is escaped again as a string, so each quote in it grows to two bytes. Starting
  // from 8,192 scalars leaves room for such growth.
  std::string start = first_scalars(compact(shorter), longest_line / 2) + std::string(cut_mark);
  return make_line(who, name, when, result, start);
}

std::filesystem::path generation(int n) {
  std::filesystem::path p = file_path;
  p += "." + std::to_string(n);
  return p;
}

namespace {

std::mutex trouble_lock;
bool in_trouble = false;  // the last write to the file failed and that was said

// Said once per spell of failures, on the error stream only: the file is what failed.
void file_write(bool ok, std::string_view error) {
  std::lock_guard guard(trouble_lock);
  if (ok) {
    in_trouble = false;
    return;
  }
  if (in_trouble) return;
  in_trouble = true;
  nlohmann::ordered_json detail;
  detail["file"] = file_path.string();
  detail["error"] = std::string(error);
  // Written directly, not through event: that would lead back here by way of emit and lock
  // trouble_lock a second time.
  std::string text = line("shell", "log.write", now_ms(), "fail", detail) + "\n";
  write_all(STDERR_FILENO, text);
}

// Works from oldest to newest: 3 is removed, 2 becomes 3, 1 becomes 2, and the current file
// becomes 1. The reverse order would overwrite files not yet moved. Errors are ignored, as early
// on some generations do not exist.
void rotate() {
  std::error_code ec;
  std::filesystem::remove(generation(generations), ec);
  for (int n = generations - 1; n >= 1; --n) std::filesystem::rename(generation(n), generation(n + 1), ec);
  std::filesystem::rename(file_path, generation(1), ec);
}

}  // namespace

void emit(std::string_view text) {
  std::string whole(text);
  whole.push_back('\n');
  write_all(STDERR_FILENO, whole);
  if (file_path.empty()) return;
  if (auto made = paths::ensure_private_dir(file_path.parent_path()); !made) {
    file_write(false, made.error());
    return;
  }
  struct stat st{};
  // Checked before writing: 524,000 bytes plus a line of 400 passes 524,288 and rotates. An empty
  // file is left in place however long the line is.
  if (::stat(file_path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) + whole.size() > rotate_at &&
      st.st_size > 0)
    rotate();
  // Opened for reading as well, because the check below reads the last byte.
  int fd = ::open(file_path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    file_write(false, std::strerror(errno));
    return;
  }
  // Whatever ends the file without a line feed (a torn write, stray bytes) must not swallow this line.
  char last = '\n';
  if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
    whole.insert(whole.begin(), '\n');
  // One write per line: O_APPEND keeps concurrent lines whole.
  bool ok = write_all(fd, whole);
  // Saved before close, which may change errno.
  int err = errno;
  ::close(fd);
  file_write(ok, ok ? "" : std::strerror(err));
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
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", two bytes long,
  // counts as one.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string first_scalars(std::string_view text, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Stops at the first byte of the scalar after the last one kept, so no character is split:
      // "aéb" with n = 2 returns the three bytes of "aé".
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
    // The 31st line in a window is dropped without a trace.
    if (w.count >= lines_per_window) return;
    ++w.count;
  }
  std::string text = detail.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  nlohmann::ordered_json logged;
  // A detail over the limit is logged as a plain string, since cut JSON would no longer parse. A
  // shorter one is parsed back and keeps its structure.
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
