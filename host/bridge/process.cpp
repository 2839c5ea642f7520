#include "process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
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

struct Spawned {
  pid_t pid = -1;
  int err = 0;
};

// Starts `argv[0]` with the given descriptors as 0, 1 and 2 (-1 for stdin means /dev/null)
// in a new process group, with the default SIGPIPE action whatever the host does.
Spawned spawn(const std::vector<std::string>& argv_text, char** envp, int in_fd, int out_fd, int err_fd,
              bool own_group) {
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  for (const auto& a : argv_text) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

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

pid_t wait_retry(pid_t pid, int* status, int options) {
  for (;;) {
    pid_t r = ::waitpid(pid, status, options);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

// Lines of standard output, from the reader thread to the calling thread.
struct Channel {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<std::string> lines;
  bool closed = false;         // the reader is done
  bool receiver_gone = false;  // the run has returned
};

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

std::string read_stderr(int fd) {
  std::string raw;
  char buf[read_chunk];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    raw.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return utf8::lossy(raw);
}

// Takes the bytes of one line, leaving `raw` empty.
std::string decoded(std::string& raw) {
  std::string line = utf8::valid(raw) ? std::move(raw) : utf8::lossy(raw);
  raw.clear();
  return line;
}

void read_stdout(int fd, const std::shared_ptr<Channel>& channel) {
  std::string pending;
  char buf[read_chunk];
  std::vector<std::string> batch;
  bool gone = false;
  auto send = [&] {
    if (batch.empty()) return;
    {
      std::lock_guard guard(channel->lock);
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
    std::string_view chunk(buf, static_cast<std::size_t>(n));
    for (;;) {
      auto lf = chunk.find('\n');
      if (lf == std::string_view::npos) {
        pending.append(chunk);
        break;
      }
      pending.append(chunk.substr(0, lf + 1));
      chunk.remove_prefix(lf + 1);
      batch.push_back(decoded(pending));
    }
    send();
  }
  if (!gone && !pending.empty()) {
    batch.push_back(decoded(pending));
    send();
  }
  ::close(fd);
  {
    std::lock_guard guard(channel->lock);
    channel->closed = true;
  }
  channel->ready.notify_one();
}

std::string_view strip_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::string os_error(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

void kill_tree(pid_t child) {
  if (child <= 0) return;
  std::vector<std::string> argv{"/bin/kill", "-KILL", "--", "-" + std::to_string(child)};
  int null_out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  Spawned killer = spawn(argv, QOR_ENVIRON, -1, null_out, null_out, false);
  if (null_out >= 0) ::close(null_out);
  if (killer.pid > 0) wait_retry(killer.pid, nullptr, 0);
  ::kill(child, SIGKILL);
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
    std::thread(read_stdout, fds.out_r, channel).detach();
    fds.out_r = -1;
  } catch (const std::exception& e) {
    // Without its readers the child could block forever on a full pipe: stop it.
    kill_tree(pid);
    return std::unexpected(RunError::spawn(std::string("start a pipe thread: ") + e.what()));
  }

  struct Leave {
    Channel& c;
    ~Leave() {
      std::lock_guard guard(c.lock);
      c.receiver_gone = true;
      c.lines.clear();
    }
  } leave{*channel};

  auto limit_reached = [&]() -> RunError {
    kill_tree(pid);
    return Clock::now() >= deadline ? RunError::timeout() : RunError::stalled();
  };

  Outcome outcome;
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
      if (!channel->lines.empty()) {
        taken.swap(channel->lines);
        guard.unlock();
        for (auto& line : taken) {
          try {
            if (on_line) on_line(strip_line_end(line));
          } catch (const std::exception& e) {
            // The caller's failure must not leave the child running unwatched.
            kill_tree(pid);
            return std::unexpected(RunError::spawn(std::string("line sink failed: ") + e.what()));
          }
          outcome.stdout_text += line;
        }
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
      int status = 0;
      pid_t r = wait_retry(pid, &status, WNOHANG);
      if (r < 0) return std::unexpected(RunError::spawn(os_error(errno)));
      if (r == pid) {
        try {
          outcome.stderr_text = err_text.get();
        } catch (...) {
          outcome.stderr_text.clear();
        }
        if (WIFEXITED(status)) outcome.code = WEXITSTATUS(status);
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
