/*
 * Small helpers for time, environment settings, text, hashing and version order. pause stretches
 * its waits by delay_scale, which reads its setting through env; env_flag and version_newer
 * likewise build on the text helpers. Letter case and whitespace are judged by ASCII bytes, so
 * those results don't vary with the locale. The one state kept between calls is the delay factor,
 * fixed on first use.
 */
#include "util.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace qor::dev::util {

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

double delay_scale() {
  static const double scale = [] {
    auto v = env("QOR_DEV_DELAY_SCALE");
    if (!v) return 1.0;
    char* end = nullptr;
    double d = std::strtod(v->c_str(), &end);
    // Text with no leading number, a non-finite value or a negative one falls back to 1; zero is
    // accepted and turns pauses off.
    if (end == v->c_str() || !std::isfinite(d) || d < 0) return 1.0;
    return d;
  }();
  return scale;
}

void pause(double ms) {
  double scaled = ms * delay_scale();
  if (scaled <= 0) return;
  // Converting to microseconds keeps fractions of a millisecond: 1 ms at scale 0.25 sleeps 250
  // microseconds.
  std::this_thread::sleep_for(std::chrono::microseconds(static_cast<std::int64_t>(scaled * 1000)));
}

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

bool env_flag(const char* name) {
  auto v = env(name);
  if (!v) return false;
  auto l = lower(*v);
  return l == "1" || l == "true" || l == "yes" || l == "on";
}

std::string trim(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  size_t b = 0, e = s.size();
  while (b < e && ws(s[b])) ++b;
  while (e > b && ws(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// Empty fields are kept, so "a,,b" gives three parts and an empty input gives one empty part,
// never an empty vector.
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      out.emplace_back(s.substr(start));
      break;
    }
    out.emplace_back(s.substr(start, pos - start));
    start = pos + 1;
  }
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

std::string fnv_hex(std::string_view bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  // Sixteen zero-padded hex digits plus the terminator.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

double unit_hash(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  // Folds high bits into the low ones before the remainder, which is at most 1000002, so the
  // result stays below 1.
  h ^= h >> 29;
  return static_cast<double>(h % 1000003ull) / 1000003.0;
}

std::string iso_time(std::int64_t ms) {
  // Whole seconds only: 1999 ms becomes second 1.
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string slug(std::string_view s) {
  std::string out;
  bool dash = false;
  for (char c : s) {
    char l = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    bool ok = (l >= 'a' && l <= 'z') || (l >= '0' && l <= '9');
    if (ok) {
      // A separator is written only once another kept character follows, so runs collapse and
      // neither end gets a dash: " Foo -- Bar!" becomes "foo-bar".
      if (dash && !out.empty()) out += '-';
      out += l;
      dash = false;
    } else {
      dash = true;
    }
  }
  return out;
}

}  // namespace qor::dev::util

namespace qor::dev::util {

bool version_newer(std::string_view a, std::string_view b) {
  auto split_pre = [](std::string_view v) {
    auto dash = v.find('-');
    return std::pair{v.substr(0, dash), dash == std::string_view::npos ? std::string_view{} : v.substr(dash + 1)};
  };
  auto [ca, pa] = split_pre(a);
  auto [cb, pb] = split_pre(b);
  auto na = split(ca, '.'), nb = split(cb, '.');
  // Missing parts count as 0, so "1.2" and "1.2.0" tie here and the pre-release suffix decides.
  for (size_t i = 0; i < std::max(na.size(), nb.size()); ++i) {
    long x = i < na.size() ? std::strtol(na[i].c_str(), nullptr, 10) : 0;
    long y = i < nb.size() ? std::strtol(nb[i].c_str(), nullptr, 10) : 0;
    if (x != y) return x > y;
  }
  if (pa.empty() != pb.empty()) return pa.empty();
  // Both suffixes are compared as plain text; equal versions give false.
  return pa > pb;
}

}  // namespace qor::dev::util
