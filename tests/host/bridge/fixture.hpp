#pragma once
// Temporary tool homes and small shell-script stand-ins for the tool.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qor::testing {

namespace fs = std::filesystem;

// A fresh folder that serves as QOR_HOME for one test and is removed afterwards.
class TempHome {
 public:
  TempHome() {
    std::string pattern = (fs::temp_directory_path() / "qor-bridge-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = fs::canonical(pattern);
    ::setenv("QOR_HOME", dir_.c_str(), 1);
  }
  ~TempHome() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    ::unsetenv("QOR_HOME");
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const fs::path& path() const { return dir_; }
  fs::path operator/(const std::string& rel) const { return dir_ / rel; }

 private:
  fs::path dir_;
};

inline void write_file(const fs::path& file, const std::string& text, mode_t mode = 0644) {
  fs::create_directories(file.parent_path());
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
  }
  ::chmod(file.c_str(), mode);
}

inline std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An executable /bin/sh script with `body` after the shebang line.
inline fs::path script(const fs::path& file, const std::string& body) {
  write_file(file, "#!/bin/sh\n" + body, 0755);
  return file;
}

// Alive and not a zombie waiting for a parent that does not reap.
inline bool alive(pid_t pid) {
  if (::kill(pid, 0) != 0) return false;
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

// A stand-in tool: answers --version with `version` (counting each probe in `probes` when given)
// and runs `body` otherwise. `tag` makes builds of the same version differ in their bytes.
inline fs::path tool(const fs::path& file, const std::string& version, const std::string& body = "echo ran",
                     const fs::path& probes = {}, const std::string& tag = "") {
  std::string text = "# build " + tag + "\nif [ \"$1\" = --version ]; then\n";
  if (!probes.empty()) text += "  echo probe >> '" + probes.string() + "'\n";
  text += "  echo 'qor " + version + "'\n  exit 0\nfi\n" + body + "\n";
  return script(file, text);
}

inline std::size_t count_lines(const fs::path& file) {
  std::string text = read_file(file);
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// The log file is fixed once per process, so all tests of this binary share one log home.
inline const fs::path& log_home() {
  static const fs::path h = [] {
    auto p = fs::temp_directory_path() / ("qor-bridge-log-" + std::to_string(::getpid()));
    fs::create_directories(p);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::temp_directory_path() / ("qor-bridge-log-" + std::to_string(::getpid())), ec);
    });
    return p;
  }();
  return h;
}

// A killed process may take a moment to finish dying after the signal is sent.
inline bool gone(pid_t pid) {
  for (int i = 0; i < 400; ++i) {
    if (!alive(pid)) return true;
    ::usleep(5000);
  }
  return false;
}

}  // namespace qor::testing
