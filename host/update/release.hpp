#pragma once
// The release description served at the update endpoint:
// {"version", "notes", "pub_date", "url", "signature"} with the signature as base64 of the .minisig text.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "minisign.hpp"

namespace qor::release {

struct Release {
  std::string version;
  std::optional<std::string> notes;  // trimmed; none when empty
  std::optional<std::string> pub_date;
  std::string url;
  minisign::Signature signature;
};

// Descriptions larger than this are refused before parsing.
inline constexpr std::size_t longest_description = 1 << 20;

std::expected<Release, std::string> parse(std::string_view body);

// Whether the release is newer than the running version.
std::expected<bool, std::string> is_newer(std::string_view release_version, std::string_view current_version);

// Addresses the updater may fetch: https, or plain http to this machine's loopback only.
std::expected<void, std::string> check_address(std::string_view url);

}  // namespace qor::release
