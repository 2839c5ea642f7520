// Time from a file write to qor://changed: the quiet period plus the watcher's own delay.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "shell/log.hpp"
#include "watch/watch.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Home {
  fs::path root;
  Home() {
    std::string pattern = (fs::temp_directory_path() / "qor-watch-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    // Resolves symbolic links in the temporary path, so every path built from root is in its real
    // form.
    root = fs::canonical(pattern);
    fs::create_directories(root / "agents/claude");
  }
  ~Home() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Shared between the watcher's callback and the benchmark thread, with lock guarding count and
// last. The callback holds a pointer to this object, so it must outlive the watch.
struct Events {
  std::mutex lock;
  std::condition_variable cv;
  std::size_t count = 0;
  Clock::time_point last;
  qor::Watch::Emit emit() {
    return [this]() -> std::expected<void, std::string> {
      {
        std::lock_guard guard(lock);
        ++count;
        last = Clock::now();
      }
      // Notified after the guard's scope has ended, so the woken thread does not run straight into
      // a held lock.
      cv.notify_all();
      return {};
    };
  }
  // Blocks without a time limit until n events have arrived in total since construction, then
  // returns the time of the latest one.
  Clock::time_point wait(std::size_t n) {
    std::unique_lock guard(lock);
    cv.wait(guard, [&] { return count >= n; });
    return last;
  }
};

void write(const fs::path& p, int i) {
  std::ofstream out(p, std::ios::trunc);
  out << "{\"edit\":" << i << "}\n";
}

// `writes` edits `gap` apart; the time runs from the last one to the event.
void write_to_event(benchmark::State& state, int writes, std::chrono::milliseconds gap) {
  Home home;
  Events events;
  // Declared after home and events, so it is destroyed before the directory and the counters it
  // uses.
  auto watch = qor::Watch::start(events.emit(), home.root / "home");
  if (!watch) {
    state.SkipWithError(watch.error().c_str());
    return;
  }
  fs::path cfg = home.root / "agents/claude/settings.json";
  (void)(*watch)->register_paths({cfg.string()});
  std::size_t seen = 0;
  double over = 0, worst = 0;
  for (auto _ : state) {
    Clock::time_point last;
    for (int i = 0; i < writes; ++i) {
      if (i > 0) std::this_thread::sleep_for(gap);
      write(cfg, i);
      // Overwritten after each write, so only the final edit of a burst starts the clock.
      last = Clock::now();
    }
    // The count is never reset, so the target grows by one per iteration: the third waits for a
    // total of three events.
    auto at = events.wait(++seen);
    std::chrono::duration<double> took = at - last;
    state.SetIterationTime(took.count());
    // Subtracts the intended wait. If the quiet period were 200 ms, an event after 215 ms would
    // add 0.015 s here.
    double beyond = took.count() - std::chrono::duration<double>(qor::watch::quiet_period).count();
    over += beyond;
    worst = std::max(worst, beyond);
  }
  state.counters["beyond_quiet_ms"] = benchmark::Counter(over * 1000 / static_cast<double>(state.iterations()));
  state.counters["worst_beyond_quiet_ms"] = benchmark::Counter(worst * 1000);
}

void BM_WriteToEvent(benchmark::State& state) { write_to_event(state, 1, {}); }
// Twenty writes have 19 gaps of 5 ms, so a burst lasts at least 95 ms.
void BM_BurstToEvent(benchmark::State& state) { write_to_event(state, 20, std::chrono::milliseconds(5)); }

// The handler runs for every notification in the home (the log included); most match nothing.
void BM_MatchMiss(benchmark::State& state) {
  auto channel = qor::watch::Channel::open();
  auto registered = std::make_shared<qor::watch::Registered>();
  for (int i = 0; i < state.range(0); ++i)
    registered->files.insert("/home/u/.agent" + std::to_string(i) + "/settings.json");
  auto relevant = qor::watch::relevant("/home/u/.qor", registered, channel.sender);
  // This path lies inside the home but is not among the registered files, so the handler takes the
  // no-match path each time.
  qor::watch::Notification n(qor::watch::Change{qor::watch::Kind::modify, {"/home/u/.qor/logs/desktop.log"}});
  for (auto _ : state) relevant.handle_event(n);
}

}  // namespace

// Manual time reports what SetIterationTime was given, which leaves out the writes and sleeps
// before the last edit.
BENCHMARK(BM_WriteToEvent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BurstToEvent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MatchMiss)->Arg(10)->Arg(200);

int main(int argc, char** argv) {
  // Keep the log lines out of the results.
  std::freopen("/dev/null", "w", stderr);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
