#pragma once
// Temporary folders and real minisign key pairs and signatures, made with the minisign program.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "update/minisign.hpp"

namespace qor::testing {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "qor-update-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = fs::canonical(pattern);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return dir_; }
  fs::path operator/(const std::string& rel) const { return dir_ / rel; }

 private:
  fs::path dir_;
};

inline void write_file(const fs::path& file, const std::string& bytes, mode_t mode = 0644) {
  fs::create_directories(file.parent_path());
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  ::chmod(file.c_str(), mode);
}

inline std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool have_minisign() { return std::system("command -v minisign >/dev/null 2>&1") == 0; }

inline std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Base64 of arbitrary bytes, by coreutils (not by the code under test).
inline std::string base64_of(const fs::path& file) {
  fs::path out = file.string() + ".b64";
  if (std::system(("base64 -w0 " + quoted(file) + " > " + quoted(out)).c_str()) != 0) std::abort();
  return read_file(out);
}

// A key pair made by `minisign -G` in `dir`.
struct KeyPair {
  fs::path pub;
  fs::path sec;
  // The form the build setting takes: base64 of the two-line key file.
  std::string setting() const { return base64_of(pub); }
};

inline KeyPair make_keys(const fs::path& dir, const std::string& name) {
  KeyPair k{dir / (name + ".pub"), dir / (name + ".key")};
  std::string cmd = "minisign -G -f -W -p " + quoted(k.pub) + " -s " + quoted(k.sec) + " </dev/null >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) std::abort();
  return k;
}

// Signs `file` with `minisign -S` (the legacy format with `legacy`); answers the .minisig text.
inline std::string sign(const fs::path& file, const KeyPair& key, bool legacy = false) {
  fs::path sig = file.string() + ".minisig";
  std::string cmd = "minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quoted(key.sec) + " -m " + quoted(file) +
                    " -x " + quoted(sig) + " </dev/null >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) std::abort();
  return read_file(sig);
}

inline std::string sign_base64(const fs::path& file, const KeyPair& key) {
  sign(file, key);
  return base64_of(file.string() + ".minisig");
}

}  // namespace qor::testing
