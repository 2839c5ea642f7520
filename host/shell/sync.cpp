#include "sync.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace qor::sync {
namespace {

using namespace std::chrono_literals;

struct Pool {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  std::size_t threads = 0;
  std::size_t idle = 0;

  void worker() {
    std::unique_lock guard(lock);
    for (;;) {
      ++idle;
      bool got = wake.wait_for(guard, 30s, [&] { return !queue.empty(); });
      --idle;
      if (!got) {
        --threads;
        return;
      }
      auto task = std::move(queue.front());
      queue.pop_front();
      guard.unlock();
      try {
        task();
      } catch (...) {
        // A task's failure must not take the pool thread down with it.
      }
      guard.lock();
    }
  }

  void submit(std::function<void()> task) {
    std::lock_guard guard(lock);
    queue.push_back(std::move(task));
    if (idle >= queue.size() || threads >= max_threads) {
      wake.notify_one();
      return;
    }
    ++threads;
    try {
      std::thread([this] { worker(); }).detach();
    } catch (const std::system_error&) {
      // The task stays queued for the next free thread.
      --threads;
    }
  }
};

Pool& pool() {
  static Pool* p = new Pool;  // never destroyed: detached workers may outlive static destruction
  return *p;
}

}  // namespace

void spawn_blocking(std::function<void()> task) { pool().submit(std::move(task)); }

std::size_t thread_count() {
  Pool& p = pool();
  std::lock_guard guard(p.lock);
  return p.threads;
}

}  // namespace qor::sync
