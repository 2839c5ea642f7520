#include "process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "utf8.hpp"

#ifdef __APPLE__
#include <crt_externs.h>
#define QOR_ENVIRON (*_NSGetEnviron())
#else
extern char** environ;
#define QOR_ENVIRON environ
#endif

namespace qor::process {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t read_chunk = 8 * 1024;
constexpr std::string_view ending_text = "the program is ending";
constexpr std::size_t queued_lines_max = 10'000;

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Both ends close-on-exec, and never 0..2 so that dup2 in the child always copies.
int make_pipe(int fds[2]) {
#ifdef __linux__
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
#else
  if (::pipe(fds) != 0) return errno;
  for (int i = 0; i < 2; ++i) ::fcntl(fds[i], F_SETFD, FD_CLOEXEC);
#endif
  for (int i = 0; i < 2; ++i) {
    if (fds[i] > 2) continue;
    int moved = ::fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
    if (moved < 0) {
      int err = errno;
      ::close(fds[0]);
      ::close(fds[1]);
      return err;
    }
    ::close(fds[i]);
    fds[i] = moved;
  }
  return 0;
}

// Owns the pipe ends the parent still holds until each is handed to its thread.
struct Fds {
  int in_r = -1, in_w = -1, out_r = -1, out_w = -1, err_r = -1, err_w = -1;
  ~Fds() {
    for (int* fd : {&in_r, &in_w, &out_r, &out_w, &err_r, &err_w}) close_fd(*fd);
  }
};

pid_t wait_retry(pid_t pid, int* status, int options) {
  for (;;) {
    pid_t r = ::waitpid(pid, status, options);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

struct Spawned {
  pid_t pid = -1;
  int err = 0;
};

#ifdef __linux__
// What the child needs between vfork and exec, prepared beforehand: it may not allocate.
struct ChildPlan {
  const char* path;
  char* const* argv;
  char* const* envp;
  int in_fd, out_fd, err_fd;
  bool own_group;
  pid_t parent;
  volatile int* exec_error;
};

[[noreturn]] void child_after_vfork(const ChildPlan& plan) {
  // Handlers of the host mean nothing in the tool; SIGPIPE gets its default even when ignored.
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction sa{};
    if (::sigaction(sig, nullptr, &sa) != 0) continue;
    if (sig == SIGPIPE || (sa.sa_handler != SIG_IGN && sa.sa_handler != SIG_DFL)) {
      sa.sa_handler = SIG_DFL;
      sa.sa_flags = 0;
      ::sigaction(sig, &sa, nullptr);
    }
  }
  if (plan.own_group && ::setpgid(0, 0) != 0) goto failed;
  // The tool dies with the host, even when the host is killed outright.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) goto failed;
  if (::getppid() != plan.parent) ::_exit(127);
  if (plan.in_fd >= 0) {
    if (::dup2(plan.in_fd, 0) < 0) goto failed;
  } else {
    int null_in = ::open("/dev/null", O_RDONLY);
    if (null_in < 0 || ::dup2(null_in, 0) < 0) goto failed;
  }
  if (plan.out_fd >= 0 && ::dup2(plan.out_fd, 1) < 0) goto failed;
  if (plan.err_fd >= 0 && ::dup2(plan.err_fd, 2) < 0) goto failed;
  // Only standard input, output and error reach the tool, whatever the host holds open.
  if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0) {
    struct rlimit lim{};
    rlim_t top = ::getrlimit(RLIMIT_NOFILE, &lim) == 0 ? lim.rlim_cur : 1024;
    if (top == RLIM_INFINITY || top > (1u << 20)) top = 1u << 20;
    for (rlim_t fd = 3; fd < top; ++fd) ::close(static_cast<int>(fd));
  }
  {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
  }
  ::execve(plan.path, plan.argv, plan.envp);
failed:
  *plan.exec_error = errno;
  ::_exit(127);
}
#endif

// Starts `argv[0]` with the given descriptors as 0, 1 and 2 (-1 for stdin means /dev/null),
// optionally in a new process group, with no other descriptor and default signal handling.
Spawned spawn(const std::vector<std::string>& argv_text, char** envp, int in_fd, int out_fd, int err_fd,
              bool own_group) {
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  for (const auto& a : argv_text) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

#ifdef __linux__
  // vfork, unlike posix_spawn, lets the child set its parent-death signal and close every
  // other descriptor. All signals stay blocked until the child has reset its handlers.
  volatile int exec_error = 0;
  const ChildPlan plan{argv[0], argv.data(), envp, in_fd, out_fd, err_fd, own_group, ::getpid(), &exec_error};
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pid_t pid = ::vfork();
  if (pid == 0) child_after_vfork(plan);
  int vfork_error = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) return {-1, vfork_error};
  if (exec_error != 0) {
    wait_retry(pid, nullptr, 0);
    return {-1, exec_error};
  }
  return {pid, 0};
#else
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return {-1, rc};
  if (int rc = posix_spawnattr_init(&attr); rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return {-1, rc};
  }
  int rc = 0;
  if (in_fd >= 0)
    rc = posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  else
    rc = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0 && out_fd >= 0) rc = posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  if (rc == 0 && err_fd >= 0) rc = posix_spawn_file_actions_adddup2(&actions, err_fd, 2);

  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (own_group) flags |= POSIX_SPAWN_SETPGROUP;
#ifdef __APPLE__
  // Descriptors opened elsewhere in the host without close-on-exec must not leak into the tool.
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
  sigset_t none, pipe_only;
  sigemptyset(&none);
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  if (rc == 0) rc = posix_spawnattr_setflags(&attr, flags);
  if (rc == 0 && own_group) rc = posix_spawnattr_setpgroup(&attr, 0);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &pipe_only);

  pid_t pid = -1;
  if (rc == 0) rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return {-1, rc};
  return {pid, 0};
#endif
}

// The inherited environment with `extra` added; an extra entry replaces an inherited one of that name.
std::vector<std::string> environment(const Env& extra) {
  std::vector<std::string> out;
  for (char** e = QOR_ENVIRON; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    std::string_view name = entry.substr(0, eq);
    bool replaced = std::any_of(extra.begin(), extra.end(), [&](const auto& kv) { return kv.first == name; });
    if (!replaced) out.emplace_back(entry);
  }
  for (const auto& [name, value] : extra) out.push_back(name + "=" + value);
  return out;
}

// Lines of standard output, from the reader thread to the calling thread.
struct Channel {
  std::mutex lock;
  std::condition_variable ready;
  std::condition_variable space;  // the reader waits here while the queue is full
  std::deque<std::string> lines;
  bool closed = false;         // the reader is done
  bool overflow = false;       // the reader stopped at the output limit
  bool receiver_gone = false;  // the run has returned
};

// The process groups of the runs going now, so that the host can end them when it ends.
struct Registry {
  std::mutex lock;
  std::set<pid_t> groups;
  bool ending = false;
};
Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: runs may still be on detached threads at exit
  return *r;
}

// False when the host is ending: the run must not start.
bool enrol(pid_t group) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  if (r.ending) return false;
  r.groups.insert(group);
  return true;
}

void withdraw(pid_t group) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  r.groups.erase(group);
}

void write_stdin(int fd, std::string text) {
  // A child that exits without reading makes the write fail with EPIPE; the signal that
  // comes with it is blocked here and dropped when this thread ends.
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
#ifdef F_SETNOSIGPIPE
  ::fcntl(fd, F_SETNOSIGPIPE, 1);
#endif
  std::string_view left(text);
  while (!left.empty()) {
    ssize_t n = ::write(fd, left.data(), left.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    left.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

// Drops all but the last `keep` bytes, starting on a character boundary.
void keep_last_bytes(std::string& raw, std::size_t keep) {
  if (raw.size() <= keep) return;
  std::size_t from = raw.size() - keep;
  for (int i = 0; i < 3 && from < raw.size() && (static_cast<unsigned char>(raw[from]) & 0xC0) == 0x80; ++i) ++from;
  raw.erase(0, from);
}

std::string read_stderr(int fd) {
  std::string raw;
  char buf[read_chunk];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    raw.append(buf, static_cast<std::size_t>(n));
    // Only the tail is ever shown: a tool that floods standard error costs a bounded buffer.
    if (raw.size() > 2 * stderr_tail_bytes) keep_last_bytes(raw, stderr_tail_bytes);
  }
  ::close(fd);
  keep_last_bytes(raw, stderr_tail_bytes);
  return utf8::lossy(raw);
}

// Takes the bytes of one line, leaving `raw` empty.
std::string decoded(std::string& raw) {
  std::string line = utf8::valid(raw) ? std::move(raw) : utf8::lossy(raw);
  raw.clear();
  return line;
}

void read_stdout(int fd, const std::shared_ptr<Channel>& channel, Limits limits) {
  std::string pending;
  char buf[read_chunk];
  std::vector<std::string> batch;
  bool gone = false;
  bool over = false;
  std::size_t total = 0;
  bool skipping = false;  // the rest of a line already cut to the tail size
  auto send = [&] {
    if (batch.empty()) return;
    {
      // A reader faster than the run's consumer waits, and so does the tool: the queue stays bounded.
      std::unique_lock guard(channel->lock);
      channel->space.wait(guard, [&] { return channel->receiver_gone || channel->lines.size() < queued_lines_max; });
      gone = channel->receiver_gone;
      if (!gone)
        for (auto& l : batch) channel->lines.push_back(std::move(l));
    }
    batch.clear();
    channel->ready.notify_one();
  };
  while (!gone) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
    if (limits.output_max && total > *limits.output_max) {
      over = true;
      break;
    }
    std::string_view chunk(buf, static_cast<std::size_t>(n));
    for (;;) {
      auto lf = chunk.find('\n');
      if (skipping) {
        if (lf == std::string_view::npos) break;
        chunk.remove_prefix(lf + 1);
        skipping = false;
        continue;
      }
      if (lf == std::string_view::npos) {
        pending.append(chunk);
        if (limits.output_tail && pending.size() > *limits.output_tail) {
          pending.resize(*limits.output_tail);
          pending.push_back('\n');
          batch.push_back(decoded(pending));
          skipping = true;
        }
        break;
      }
      pending.append(chunk.substr(0, lf + 1));
      chunk.remove_prefix(lf + 1);
      if (limits.output_tail && pending.size() > *limits.output_tail + 1) {
        pending.resize(*limits.output_tail);
        pending.push_back('\n');
      }
      batch.push_back(decoded(pending));
    }
    send();
  }
  if (!gone && !over && !pending.empty()) {
    batch.push_back(decoded(pending));
    send();
  }
  ::close(fd);
  {
    std::lock_guard guard(channel->lock);
    channel->closed = true;
    channel->overflow = over;
  }
  channel->ready.notify_one();
}

// Keeps about the last `keep` bytes of whole lines; the last line stays whole.
void keep_tail_lines(std::string& text, std::size_t keep) {
  if (text.size() <= keep) return;
  std::size_t cut = text.size() - keep;
  std::size_t nl = text.find('\n', cut);
  if (nl == std::string::npos || nl + 1 >= text.size()) {
    std::size_t end = text.back() == '\n' ? text.size() - 1 : text.size();
    std::size_t prev = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
    cut = prev == std::string::npos ? 0 : prev + 1;
  } else {
    cut = nl + 1;
  }
  text.erase(0, cut);
}

// Standard output as it arrives, in pieces of bounded size: one string grown by doubling holds the
// old and the new copy at once, which near the output limit is twice the limit.
class Collected {
 public:
  void append(std::string_view text) {
    if (pieces_.empty() || pieces_.back().size() >= piece_bytes) pieces_.emplace_back();
    pieces_.back().append(text);
    size_ += text.size();
  }
  // The whole text; each piece is freed as soon as it is copied.
  std::string take() {
    if (pieces_.size() == 1) return std::move(pieces_.front());
    std::string all;
    all.reserve(size_);
    for (auto& piece : pieces_) {
      all.append(piece);
      std::string().swap(piece);
    }
    pieces_.clear();
    return all;
  }

 private:
  static constexpr std::size_t piece_bytes = 1u << 20;
  std::vector<std::string> pieces_;
  std::size_t size_ = 0;
};

std::string_view strip_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::string os_error(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

void end_all_runs() {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  r.ending = true;
  // The groups stay reserved until their runs reap them, so no other process is hit.
  for (pid_t group : r.groups) ::kill(-group, SIGKILL);
}

void resume_runs_for_tests() {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  r.ending = false;
}

bool ending() {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  return r.ending;
}

std::vector<pid_t> running_groups() {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  return {r.groups.begin(), r.groups.end()};
}

void kill_tree(pid_t child) {
  if (child <= 0) return;
  std::vector<std::string> argv{"/bin/kill", "-KILL", "--", "-" + std::to_string(child)};
  int null_out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  Spawned killer = spawn(argv, QOR_ENVIRON, -1, null_out, null_out, false);
  if (null_out >= 0) ::close(null_out);
  if (killer.pid > 0) wait_retry(killer.pid, nullptr, 0);
  ::kill(child, SIGKILL);
  withdraw(child);
  wait_retry(child, nullptr, 0);
}

std::expected<Outcome, RunError> run_limited(const std::filesystem::path& program, const std::vector<std::string>& args,
                                             const Env& env, const std::optional<std::string>& stdin_text,
                                             const Limits& limits, const LineSink& on_line) {
  const auto start = Clock::now();
  const auto deadline = start + limits.total;

  Fds fds;
  {
    int p[2];
    if (stdin_text) {
      if (int e = make_pipe(p); e != 0) return std::unexpected(RunError::spawn(os_error(e)));
      fds.in_r = p[0], fds.in_w = p[1];
    }
    if (int e = make_pipe(p); e != 0) return std::unexpected(RunError::spawn(os_error(e)));
    fds.out_r = p[0], fds.out_w = p[1];
    if (int e = make_pipe(p); e != 0) return std::unexpected(RunError::spawn(os_error(e)));
    fds.err_r = p[0], fds.err_w = p[1];
  }

  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(program.string());
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env_text = environment(env);
  std::vector<char*> envp;
  envp.reserve(env_text.size() + 1);
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  Spawned child = spawn(argv, envp.data(), fds.in_r, fds.out_w, fds.err_w, true);
  close_fd(fds.in_r);
  close_fd(fds.out_w);
  close_fd(fds.err_w);
  if (child.pid <= 0) return std::unexpected(RunError::spawn(os_error(child.err)));
  const pid_t pid = child.pid;
  if (!enrol(pid)) {
    ::kill(-pid, SIGKILL);
    wait_retry(pid, nullptr, 0);
    return std::unexpected(RunError::spawn(std::string(ending_text)));
  }
  // Withdrawn before the child is reaped: its group id cannot be reused while it is listed.
  struct Enrolled {
    pid_t pid;
    ~Enrolled() { withdraw(pid); }
  } enrolled{pid};

  auto channel = std::make_shared<Channel>();
  std::future<std::string> err_text;
  try {
    if (stdin_text) {
      std::thread(write_stdin, fds.in_w, *stdin_text).detach();
      fds.in_w = -1;
    }
    std::packaged_task<std::string(int)> err_task(read_stderr);
    err_text = err_task.get_future();
    std::thread(std::move(err_task), fds.err_r).detach();
    fds.err_r = -1;
    std::thread(read_stdout, fds.out_r, channel, limits).detach();
    fds.out_r = -1;
  } catch (const std::exception& e) {
    // Without its readers the child could block forever on a full pipe: stop it.
    kill_tree(pid);
    return std::unexpected(RunError::spawn(std::string("start a pipe thread: ") + e.what()));
  }

  struct Leave {
    Channel& c;
    ~Leave() {
      {
        std::lock_guard guard(c.lock);
        c.receiver_gone = true;
        c.lines.clear();
      }
      c.space.notify_all();
    }
  } leave{*channel};

  auto limit_reached = [&]() -> RunError {
    kill_tree(pid);
    return Clock::now() >= deadline ? RunError::timeout() : RunError::stalled();
  };

  Outcome outcome;
  Collected collected;  // all of standard output, when no tail limit applies
  {
    std::unique_lock guard(channel->lock);
    std::deque<std::string> taken;
    for (;;) {
      const auto now = Clock::now();
      // A child that never stops printing must still meet its deadline.
      if (now >= deadline) {
        guard.unlock();
        return std::unexpected(limit_reached());
      }
      auto wait = deadline - now;
      if (limits.stall) wait = std::min<Clock::duration>(wait, *limits.stall);
      channel->ready.wait_until(guard, now + wait, [&] { return !channel->lines.empty() || channel->closed; });
      if (channel->overflow) {
        guard.unlock();
        kill_tree(pid);
        return std::unexpected(RunError::overflow());
      }
      if (!channel->lines.empty()) {
        taken.swap(channel->lines);
        guard.unlock();
        channel->space.notify_all();
        for (auto& line : taken) {
          try {
            if (on_line) on_line(strip_line_end(line));
          } catch (const std::exception& e) {
            // The caller's failure must not leave the child running unwatched.
            kill_tree(pid);
            return std::unexpected(RunError::spawn(std::string("line sink failed: ") + e.what()));
          }
          if (limits.output_tail)
            outcome.stdout_text += line;
          else
            collected.append(line);
        }
        if (limits.output_tail && outcome.stdout_text.size() > 2 * *limits.output_tail)
          keep_tail_lines(outcome.stdout_text, *limits.output_tail);
        taken.clear();
        guard.lock();
        continue;
      }
      if (channel->closed) break;
      guard.unlock();
      return std::unexpected(limit_reached());
    }
  }

  // Standard output is finished. Wait for the exit and for standard error to close; the zombie
  // is reaped only then, so its process group id stays reserved for a kill until the very end.
  // The exit usually follows the end of output within microseconds: poll often at first,
  // then settle at 20 ms.
  std::chrono::microseconds nap = 50us;
  for (;;) {
    if (err_text.wait_for(nap) == std::future_status::ready) {
      // Asked without reaping first: the group leaves the list while its id is still reserved.
      siginfo_t info{};
      int w;
      do w = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
      while (w < 0 && errno == EINTR);
      if (w < 0) return std::unexpected(RunError::spawn(os_error(errno)));
      if (info.si_pid == pid) {
        withdraw(pid);
        int status = 0;
        if (wait_retry(pid, &status, 0) < 0) return std::unexpected(RunError::spawn(os_error(errno)));
        try {
          outcome.stderr_text = err_text.get();
        } catch (...) {
          outcome.stderr_text.clear();
        }
        if (WIFEXITED(status)) outcome.code = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
        if (limits.output_tail)
          keep_tail_lines(outcome.stdout_text, *limits.output_tail);
        else
          outcome.stdout_text = collected.take();
        return outcome;
      }
      std::this_thread::sleep_for(nap);
    }
    if (Clock::now() >= deadline) {
      kill_tree(pid);
      return std::unexpected(RunError::timeout());
    }
    nap = std::min<std::chrono::microseconds>(nap * 2, 20ms);
  }
}

}  // namespace qor::process
