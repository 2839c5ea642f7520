#pragma once
// The blocking pool: a tool run may occupy a thread for hours, so the pool grows
// to a high cap instead of queueing behind busy threads.
#include <cstddef>
#include <functional>

namespace qor::sync {

inline constexpr std::size_t max_threads = 256;

// Runs `task` on a pool thread. Tasks beyond the cap wait for a free thread.
void spawn_blocking(std::function<void()> task);

// Threads alive now (busy or idle), for tests and benchmarks.
std::size_t thread_count();

}  // namespace qor::sync
