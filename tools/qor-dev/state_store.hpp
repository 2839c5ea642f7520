#pragma once
#include <expected>
#include <string>

#include "envelope.hpp"
#include "paths.hpp"

namespace qor::dev::state_store {

// An advisory lock on the world (flock), held while a run reads or changes it. Runs that
// change the world take it exclusively; readers share it.
class Lock {
 public:
  static std::expected<Lock, std::string> take(const Paths& p, bool exclusive);
  Lock(Lock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Lock& operator=(Lock&&) = delete;
  ~Lock();

 private:
  explicit Lock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

bool exists(const Paths& p);
Result<json> load(const Paths& p);
Result<void> save(const Paths& p, const json& state);
// Reads and writes any JSON file of the world the same careful way.
Result<json> load_json(const fs::path& file, json fallback);
Result<void> save_json(const fs::path& file, const json& value, unsigned mode = 0644);

}  // namespace qor::dev::state_store
