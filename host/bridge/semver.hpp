#pragma once
// Semantic versions (2.0.0): parse, print, precedence. Build metadata is checked and dropped,
// so versions that differ only in it compare equal.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::semver {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers; empty for a release

  std::string text() const;
  friend bool operator==(const Version&, const Version&) = default;
  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
};

std::optional<Version> parse(std::string_view text);

}  // namespace qor::semver
