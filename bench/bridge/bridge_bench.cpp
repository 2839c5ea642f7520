// The host's own cost per tool run, against spawning the same program directly,
// and the line throughput of a streamed run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "bridge/invoke.hpp"
#include "bridge/process.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path tool_path = QOR_BENCH_TOOL;

// One tool home for the whole run; the first call installs the tool into it.
struct Home {
  fs::path dir;
  std::unique_ptr<qor::Core> core;
  Home() {
    std::string pattern = (fs::temp_directory_path() / "qor-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    core = std::make_unique<qor::Core>(dir, tool_path);
    if (!core->stable()) std::abort();
  }
  ~Home() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Home& home() {
  static Home h;
  return h;
}

// CPU time of this process over all its threads (reader threads included, children excluded):
// the host's own cost, which the wall clock hides behind process start-up on a busy machine.
double process_cpu_us() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
  return us(u.ru_utime) + us(u.ru_stime);
}

struct HostCpu {
  benchmark::State& state;
  double start = process_cpu_us();
  ~HostCpu() {
    state.counters["host_cpu_us"] =
        benchmark::Counter((process_cpu_us() - start) / static_cast<double>(state.iterations()));
  }
};

void BM_SpawnDirect(benchmark::State& state) {
  const std::string program = home().core->stable_path().string();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("logout"), nullptr};
  HostCpu cpu{state};
  for (auto _ : state) {
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("spawn failed");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_SpawnDirect)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ProcessRun(benchmark::State& state) {
  const auto program = home().core->stable_path();
  HostCpu cpu{state};
  for (auto _ : state) {
    auto r = qor::process::run(program, {"logout"}, {}, std::nullopt, std::chrono::seconds(60), nullptr);
    if (!r) {
      state.SkipWithError("run failed");
      break;
    }
    benchmark::DoNotOptimize(r->code);
  }
}
BENCHMARK(BM_ProcessRun)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_InvokeQor(benchmark::State& state) {
  qor::invoke::Call call{{"logout"}, std::nullopt, "en", std::nullopt};
  HostCpu cpu{state};
  for (auto _ : state) {
    auto r = qor::invoke::qor(*home().core, "main", call);
    if (!r) {
      state.SkipWithError(r.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(r->size());
  }
}
BENCHMARK(BM_InvokeQor)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_StreamLines(benchmark::State& state) {
  const auto lines = state.range(0);
  qor::invoke::Call call{{"desktop", "install", std::to_string(lines)}, std::nullopt, std::nullopt, std::nullopt};
  std::int64_t seen = 0, bytes = 0;
  HostCpu cpu{state};
  for (auto _ : state) {
    auto r = qor::invoke::qor_stream(*home().core, "main", call, "bench", [&](const nlohmann::ordered_json& l) {
      ++seen;
      benchmark::DoNotOptimize(l);
    });
    if (!r) {
      state.SkipWithError(r.error().c_str());
      break;
    }
    bytes += static_cast<std::int64_t>((*r)["stdout"].get_ref<const std::string&>().size());
  }
  state.SetItemsProcessed(seen);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_StreamLines)->Arg(1'000)->Arg(100'000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Every run writes a log line to stderr; keep them out of the report unless asked for.
  if (std::getenv("QOR_BENCH_LOG") == nullptr) {
    int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0) ::dup2(null_fd, STDERR_FILENO);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
