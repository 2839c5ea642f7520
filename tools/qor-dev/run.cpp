/*
 * Reads standard input for a run, and wraps a handler's work on the world in lock, load, call and
 * save.
 */
#include "run.hpp"

#include <unistd.h>

#include "lang.hpp"
#include "routes.hpp"
#include "state_store.hpp"

namespace qor::dev {

const std::string& Run::input() {
  // The optional tells "not read yet" from "read and empty", so empty input is not read twice.
  if (!input_) {
    std::string s;
    char buf[4096];
    while (true) {
      ssize_t n = ::read(0, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      s.append(buf, static_cast<size_t>(n));
    }
    input_ = std::move(s);
  }
  return *input_;
}

Result<json> with_world(Run& run, bool exclusive, const std::function<Result<json>(connection::Ctx&)>& fn) {
  auto lock = state_store::Lock::take(run.paths, exclusive);
  if (!lock) return fail("QOR_STATE", lock.error());
  auto state = state_store::load(run.paths);
  if (!state) return std::unexpected(state.error());
  // An unreadable routes file does not end the run; the handler then sees no custom routes.
  auto list = routes::load(run.paths);
  connection::Ctx ctx{run.paths, *state, list ? *list : json::array()};
  auto out = fn(ctx);
  // When the handler fails, the state is not saved.
  if (out && exclusive) {
    if (auto s = state_store::save(run.paths, *state); !s) return std::unexpected(s.error());
  }
  return out;
}

}  // namespace qor::dev
