/*
 * Turns the JSON release description into a Release, or into an error text that says which part
 * was refused. The version, address and signature are required, while notes and date may be
 * missing. The address must pass check_address before the signature is looked at. The signature is
 * decoded and parsed here but not checked against a key or a download; that is left to minisign's
 * verify functions.
 */
#include "release.hpp"

#include <nlohmann/json.hpp>

#include "bridge/semver.hpp"

namespace qor::release {
namespace {

std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

}  // namespace

std::expected<void, std::string> check_address(std::string_view url) {
  std::string text = lower(url);
  std::string_view rest;
  bool secure = false;
  if (text.starts_with("https://")) {
    secure = true;
    rest = std::string_view(text).substr(8);
  } else if (text.starts_with("http://")) {
    rest = std::string_view(text).substr(7);
  } else {
    return std::unexpected("the update address is not an http or https address: " + std::string(url));
  }
  // The authority ends at the first of these characters; without one, it is the whole rest. An @
  // in the path is therefore not taken for credentials.
  auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (authority.find('@') != std::string_view::npos)
    return std::unexpected("the update address must not carry credentials");
  std::string_view host = authority;
  if (host.starts_with("[")) {
    // The colons inside an IPv6 address are not port separators: [::1]:8080 gives [::1]. Without a
    // closing bracket, npos + 1 wraps to 0 and the host comes out empty, which is refused below.
    host = host.substr(0, host.find(']') + 1);
  } else if (auto colon = host.rfind(':'); colon != std::string_view::npos) {
    // Drops the port, so localhost:8080 is compared as localhost.
    host = host.substr(0, colon);
  }
  if (host.empty()) return std::unexpected("the update address has no host: " + std::string(url));
  if (!secure && host != "127.0.0.1" && host != "localhost" && host != "[::1]")
    return std::unexpected("updates are only fetched over https: " + std::string(url));
  return {};
}

std::expected<Release, std::string> parse(std::string_view body) {
  if (body.size() > longest_description) return std::unexpected("the release description is too large");
  // Exceptions are turned off, so malformed JSON comes back as a discarded value.
  auto doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::unexpected("the release description is not a JSON object");
  // A missing key and a value that is not a string are treated alike. Required fields turn this
  // into an error, optional ones stay unset.
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  Release r;
  auto version = text("version");
  if (!version || !semver::parse(trim(*version)))
    return std::unexpected("the release description has no valid version");
  r.version = std::string(trim(*version));
  auto url = text("url");
  if (!url || trim(*url).empty()) return std::unexpected("the release description has no download address");
  r.url = std::string(trim(*url));
  if (auto ok = check_address(r.url); !ok) return std::unexpected(ok.error());
  auto signature = text("signature");
  if (!signature || trim(*signature).empty())
    return std::unexpected("release " + r.version + " is not signed; refusing it");
  // The field wraps the whole signature text in base64, and that text has base64 lines of its own,
  // which parse_signature decodes.
  auto sig_text = minisign::base64_decode(trim(*signature));
  if (!sig_text) return std::unexpected("the signature of release " + r.version + " is not valid base64");
  auto sig = minisign::parse_signature(*sig_text);
  if (!sig) return std::unexpected("the signature of release " + r.version + " is malformed: " + sig.error());
  r.signature = std::move(*sig);
  if (auto notes = text("notes")) {
    auto t = trim(*notes);
    if (!t.empty()) r.notes = std::string(t);
  }
  if (auto date = text("pub_date"); date && !trim(*date).empty()) r.pub_date = std::string(trim(*date));
  return r;
}

// Equal versions give false, so the running version is not offered again. Neither argument is
// trimmed here.
std::expected<bool, std::string> is_newer(std::string_view release_version, std::string_view current_version) {
  auto release = semver::parse(release_version);
  if (!release) return std::unexpected("the release version is not a version: " + std::string(release_version));
  auto current = semver::parse(current_version);
  if (!current) return std::unexpected("the running version is not a version: " + std::string(current_version));
  return *release > *current;
}

}  // namespace qor::release
