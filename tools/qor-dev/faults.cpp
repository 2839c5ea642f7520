/*
 * Makes a run misbehave on request, with faults taken from the QOR_DEV_FAULT variable and from a
 * JSON file. The order is active, before, answer: active collects the faults matching a target,
 * before carries out side effects at once and returns the first fault that replaces the normal
 * reply, and answer prints that reply and gives the exit code. Both input forms, text and JSON,
 * pass through the same kind check.
 */
#include "faults.hpp"

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "fsx.hpp"
#include "lang.hpp"
#include "state_store.hpp"
#include "util.hpp"

namespace qor::dev::faults {

namespace {

// A kind added here also needs a branch in before, or it passes the check and does nothing there;
// one that replaces the reply needs handling in answer too.
const std::vector<std::string> kKinds = {"error", "error-nohint", "garbage", "protocol10", "exit", "signal", "sleep", "stall",
                                         "lines", "flood", "stderr-long", "stderr-invalid", "stdout-invalid", "grandchild",
                                         "malformed"};

bool known(const std::string& kind) { return std::find(kKinds.begin(), kKinds.end(), kind) != kKinds.end(); }

// The data of a malformed answer must itself be JSON, or the switch is a mistake worth saying.
Result<Fault> checked(Fault f) {
  if (!known(f.kind)) return fail("QOR_USAGE", lang::t("unknown fault kind ", "未知故障类型 ") + f.kind);
  // An empty argument passes because answer has its own default; answer parses any other one
  // without error handling and relies on this check.
  if (f.kind == "malformed" && !f.arg.empty() && json::parse(f.arg, nullptr, false).is_discarded())
    return fail("QOR_USAGE", lang::t("the data of a malformed answer is not JSON: ", "malformed 应答的数据不是 JSON：") + f.arg);
  return f;
}

Result<Fault> from_json(const json& j) {
  if (!j.is_object() || !j.contains("kind") || !j["kind"].is_string())
    return fail("QOR_USAGE", lang::t("a fault needs a kind", "故障需要 kind"));
  Fault f;
  f.target = j.value("target", std::string("*"));
  f.kind = j["kind"].get<std::string>();
  // A non-string argument is turned back into JSON text, so an object can serve a malformed fault
  // and 3 becomes "3" for number.
  if (j.contains("arg")) f.arg = j["arg"].is_string() ? j["arg"].get<std::string>() : j["arg"].dump();
  f.options = j;
  return checked(f);
}

// Leading digits are enough: "12ab" gives 12, while "ab" or an empty string gives the fallback.
long number(const std::string& s, long fallback) {
  if (s.empty()) return fallback;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  return end == s.c_str() ? fallback : v;
}

// Goes past stdio and its buffer. A short write continues with the remaining bytes, an interrupted
// one is retried, and any other error drops the rest silently.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void sleep_ms(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int signal_named(const std::string& s) {
  if (s.empty() || s == "KILL") return SIGKILL;
  if (s == "TERM") return SIGTERM;
  if (s == "SEGV") return SIGSEGV;
  if (s == "ABRT") return SIGABRT;
  if (s == "INT") return SIGINT;
  return static_cast<int>(number(s, SIGKILL));
}

}  // namespace

Result<std::vector<Fault>> parse(std::string_view spec) {
  std::vector<Fault> out;
  auto text = util::trim(spec);
  if (text.empty()) return out;
  if (text[0] == '[' || text[0] == '{') {
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) return fail("QOR_USAGE", lang::t("the fault list is not JSON", "故障列表不是 JSON"));
    if (j.is_object()) j = json::array({j});
    for (const auto& item : j) {
      auto f = from_json(item);
      if (!f) return std::unexpected(f.error());
      out.push_back(*f);
    }
    return out;
  }
  // Only the first two colons split an entry: "connect:lines:20:100" gives target connect, kind
  // lines and argument "20:100". An argument holding a semicolon needs the JSON form.
  for (const auto& item : util::split(text, ';')) {
    auto t = util::trim(item);
    if (t.empty()) continue;
    auto first = t.find(':');
    if (first == std::string::npos) return fail("QOR_USAGE", lang::t("a fault reads target:kind[:arg], not ", "故障格式为 target:kind[:arg]，而不是 ") + t);
    Fault f;
    f.target = t.substr(0, first);
    auto rest = t.substr(first + 1);
    auto second = rest.find(':');
    f.kind = rest.substr(0, second);
    if (second != std::string::npos) f.arg = rest.substr(second + 1);
    auto ok = checked(f);
    if (!ok) return std::unexpected(ok.error());
    out.push_back(*ok);
  }
  return out;
}

Result<std::vector<Fault>> active(const Paths* p, const std::string& target) {
  std::vector<Fault> out;
  auto matches = [&](const Fault& f) { return f.target == "*" || f.target == target; };
  if (auto env = util::env("QOR_DEV_FAULT")) {
    auto list = parse(*env);
    if (!list) {
      auto f = list.error();
      f.message = "QOR_DEV_FAULT: " + f.message;
      return std::unexpected(f);
    }
    for (auto& f : *list)
      if (matches(f)) out.push_back(f);
  }
  if (p && fsx::is_file(p->faults)) {
    // Stays in scope past the save, so the countdown is read and written under one lock. Without
    // the lock or a readable array, the file's faults are skipped without an error.
    auto lock = state_store::Lock::take(*p, true);
    auto file = state_store::load_json(p->faults, json::array());
    if (lock && file && file->is_array()) {
      json next = json::array();
      bool changed = false;
      for (auto item : *file) {
        auto f = from_json(item);
        if (f && matches(*f)) {
          out.push_back(*f);
          if (item.contains("times") && item["times"].is_number_integer()) {
            // Spends one use: 2 is stored as 1, and the next match takes it to 0 and drops the
            // entry. Entries without times are kept unchanged.
            item["times"] = item["times"].get<long>() - 1;
            changed = true;
            if (item["times"].get<long>() <= 0) continue;
          }
        }
        next.push_back(item);
      }
      if (changed) state_store::save_json(p->faults, next);
    }
  }
  return out;
}

std::optional<Fault> before(const std::vector<Fault>& faults, bool streaming) {
  std::optional<Fault> terminal;
  auto alive = [&] {
    std::string line = streaming ? envelope::ok_line(json{{"type", "alive"}}) : std::string("working…");
    envelope::emit(line);
  };
  for (const auto& f : faults) {
    const auto& k = f.kind;
    if (k == "error" || k == "error-nohint" || k == "garbage" || k == "protocol10" || k == "malformed") {
      // The first such fault wins, but the loop goes on, so a sleep listed after an error still
      // happens.
      if (!terminal) terminal = f;
    } else if (k == "exit") {
      std::fflush(stdout);
      std::_Exit(static_cast<int>(number(f.arg, 3)));
    } else if (k == "signal") {
      std::fflush(stdout);
      // The default action is restored before the kill, so a handler or an ignored signal cannot
      // absorb it. A process still running a second later exits with 128 plus the signal number,
      // 143 for TERM.
      int sig = signal_named(f.arg);
      ::signal(sig, SIG_DFL);
      ::kill(::getpid(), sig);
      sleep_ms(1000);
      std::_Exit(128 + sig);
    } else if (k == "sleep") {
      sleep_ms(number(f.arg, 1000));
    } else if (k == "stall") {
      for (long i = 0; i < number(f.arg, 0); ++i) alive();
      while (true) sleep_ms(60000);
    } else if (k == "lines") {
      auto parts = util::split(f.arg, ':');
      double rate = std::max(0.1, std::strtod(parts[0].c_str(), nullptr));
      long count = parts.size() > 1 ? number(parts[1], 50) : 50;
      for (long i = 0; i < count; ++i) {
        alive();
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(1e6 / rate)));
      }
    } else if (k == "flood") {
      long mb = number(f.arg, 8);
      std::string line(99, 'x');
      line += '\n';
      std::string block;
      for (int i = 0; i < 1024; ++i) block += line;  // about 100 KiB
      // A block is 102400 bytes; 8 MiB divided by that is 81, plus one gives 82, so the total ends
      // just above the request.
      long blocks = mb * 1024 * 1024 / static_cast<long>(block.size()) + 1;
      for (long i = 0; i < blocks; ++i) write_all(1, block);
    } else if (k == "stderr-long") {
      long n = number(f.arg, 5000);
      std::string s;
      for (long i = 0; static_cast<long>(s.size()) < n; ++i) s += "stderr line " + std::to_string(i) + " of a long complaint\n";
      s.resize(static_cast<size_t>(n));
      s += "END-OF-STDERR\n";
      write_all(2, s);
    } else if (k == "stderr-invalid") {
      write_all(2, "bad bytes: \xff\xfe\xc3\x28 and \xe2\x82 end\n");
    } else if (k == "stdout-invalid") {
      std::fflush(stdout);
      write_all(1, "noise with bad bytes \xff\xfe\xc3\x28\n");
    } else if (k == "grandchild") {
      std::fflush(stdout);
      std::fflush(stderr);
      pid_t pid = ::fork();
      if (pid == 0) {
        // Holds standard output open after the tool itself has exited.
        sleep_ms(number(f.arg, 5000));
        // Ends the child here, without exit handlers, so it never continues as a second run; the
        // parent does not wait for it.
        std::_Exit(0);
      }
    }
  }
  return terminal;
}

int answer(const Fault& f) {
  const auto& o = f.options;
  int code = static_cast<int>(o.value("exit", 1));
  if (f.kind == "garbage") {
    envelope::emit("qor: this stand-in run was told to end without an envelope");
    return static_cast<int>(number(f.arg, o.value("exit", 0)));
  }
  if (f.kind == "protocol10") {
    // Literal text, because ok_line would stamp the current protocol, 11.
    envelope::emit(R"({"protocol":10,"ok":true,"data":{}})");
    return static_cast<int>(o.value("exit", 0));
  }
  if (f.kind == "malformed") {
    // A well-formed envelope around a record of the wrong shape: the reader must refuse it, not draw it.
    json data = f.arg.empty() ? json{{"file", 42}, {"writes", "none"}} : json::parse(f.arg);
    envelope::emit(envelope::ok_line(data));
    return static_cast<int>(o.value("exit", 0));
  }
  Failure failure;
  failure.code = !f.arg.empty() ? f.arg : o.value("code", std::string("QOR_DEV_FAULT"));
  failure.message = o.value("message", lang::t("The stand-in was told to fail (", "替身工具被要求失败（") + f.target + lang::t(").", "）。"));
  if (f.kind == "error") {
    // A hint that is present but not a string, such as null, leaves the hint out.
    if (!o.contains("hint")) failure.hint = lang::t("Set by QOR_DEV_FAULT.", "由 QOR_DEV_FAULT 设置。");
    else if (o["hint"].is_string()) failure.hint = o["hint"].get<std::string>();
  }
  envelope::emit(envelope::error_line(failure));
  return code;
}

}  // namespace qor::dev::faults
