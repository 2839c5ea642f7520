/*
 * Turns version text into a Version, orders two of them and prints one back. parse cuts the text
 * into core, pre-release and build parts, then checks them with number and identifiers. The
 * ordering relies on that check: compare_identifier takes numeric identifiers to have no leading
 * zeros, so a Version filled in by hand must keep to the same form.
 */
#include "semver.hpp"

#include <algorithm>

namespace qor::semver {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

std::optional<std::uint64_t> number(std::string_view s) {
  // A lone "0" is a number, while "01" and the empty string are not.
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so v cannot wrap. With v at 1844674407370955161, a next digit of 5
    // gives exactly UINT64_MAX and passes, and a 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; numeric ones without leading zeros when `strict`.
std::optional<std::vector<std::string>> identifiers(std::string_view s, bool strict_numbers) {
  std::vector<std::string> out;
  for (;;) {
    auto dot = s.find('.');
    std::string_view id = s.substr(0, dot);
    // A leading, trailing or doubled dot shows up here as an empty identifier, so "a..b" and "a."
    // both fail.
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_ident_char)) return std::nullopt;
    if (strict_numbers && id.size() > 1 && id[0] == '0' && all_digits(id)) return std::nullopt;
    out.emplace_back(id);
    if (dot == std::string_view::npos) return out;
    s.remove_prefix(dot + 1);
  }
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {
    // No leading zeros, so the longer number is the larger one.
    if (auto c = a.size() <=> b.size(); c != 0) return c;
    return a.compare(b) <=> 0;
  }
  // A numeric identifier ranks below one with letters or hyphens, so 99 comes before alpha.
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::string Version::text() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre.size(); ++i) s += (i == 0 ? "-" : ".") + pre[i];
  return s;
}

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // The operands are swapped on purpose: the side with no identifiers must come out greater. Two
  // releases compare 0 with 0 and are equal.
  if (a.pre.empty() || b.pre.empty()) return b.pre.size() <=> a.pre.size();  // a release ranks above its pre-releases
  const std::size_t n = std::min(a.pre.size(), b.pre.size());
  for (std::size_t i = 0; i < n; ++i)
    if (auto c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
  // With all shared identifiers equal, the longer list ranks higher: alpha comes before alpha.1.
  return a.pre.size() <=> b.pre.size();
}

std::optional<Version> parse(std::string_view text) {
  std::string_view core = text;
  std::string_view pre, build;
  bool has_pre = false, has_build = false;
  // The plus is cut off before the hyphen is looked for, because build metadata may hold hyphens:
  // 1.0.0+a-b has no pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }
  Version v;
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = core.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto n = number(core.substr(0, dot));
    if (!n) return std::nullopt;
    *parts[i] = *n;
    if (i < 2) core.remove_prefix(dot + 1);
  }
  if (has_pre) {
    auto ids = identifiers(pre, true);
    if (!ids) return std::nullopt;
    v.pre = std::move(*ids);
  }
  // Leading zeros are allowed in build metadata, so 1.0.0+001 parses.
  if (has_build && !identifiers(build, false)) return std::nullopt;
  return v;
}

}  // namespace qor::semver
