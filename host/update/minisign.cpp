/*
 * Parses minisign keys and signatures and checks a message or a file against them. Text is split
 * into lines, the base64 lines are decoded, and their fixed-size fields are copied out once the
 * length is known to be right. Both verify functions compare key ids first, then reduce the input
 * to the bytes that were signed, and end in the same pair of signature checks. Parsing a signature
 * proves nothing about its origin; that takes verify or verify_file.
 */
#include "minisign.hpp"

#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace qor::minisign {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
// The closing space is part of the prefix, because parse_signature cuts off exactly this length to
// reach the signed comment text.
constexpr std::string_view trusted_prefix = "trusted comment: ";

// The static local makes initialisation run once, even with several threads arriving together.
void ensure_sodium() {
  static const int ready = sodium_init();
  (void)ready;
}

// The result is a view into the argument, so the caller must keep the underlying text alive.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The lines are views into the text. One carriage return is dropped from each line end, and blank
// lines at the end are removed, but blank lines in between stay and count towards the line totals
// the parsers check.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!out.empty() && trim(out.back()).empty()) out.pop_back();
  return out;
}

// There is no range check here: the caller must have made sure that `from` holds at least at + N
// bytes.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& to, const std::string& from, std::size_t at) {
  for (std::size_t i = 0; i < N; ++i) to[i] = static_cast<std::uint8_t>(from[at + i]);
}

}  // namespace

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  ensure_sodium();
  // Four characters give three bytes; the extra three leave room for a last incomplete group.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium reports success even if it stops at a foreign character, so
  // the end must be compared with the end of the text. No characters are ignored, which makes
  // embedded whitespace an error.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::unexpected("not valid base64");
  out.resize(len);
  return out;
}

std::string key_id_text(const KeyId& id) {
  // minisign prints the id as a little-endian number in hex without leading zeros; an id written
  // the same way can be compared with its key file by eye.
  std::string out;
  char buf[3];
  // Walks from the last byte to the first: an id of 34 12 followed by six zero bytes becomes
  // 0000000000001234, then 1234.
  for (std::size_t i = id.size(); i-- > 0;) {
    std::snprintf(buf, sizeof buf, "%02X", id[i]);
    out += buf;
  }
  // An id of zeros has no other digit to start from and is written as a single 0.
  auto first = out.find_first_not_of('0');
  return first == std::string::npos ? "0" : out.substr(first);
}

std::expected<PublicKey, std::string> parse_public_key(std::string_view text) {
  auto lines = lines_of(trim(text));
  if (lines.empty()) return std::unexpected("the public key is empty");
  std::size_t at = 0;
  if (lines[0].starts_with(untrusted_prefix)) at = 1;
  // Exactly one line may remain after the optional comment line, so extra text is refused.
  if (lines.size() != at + 1) return std::unexpected("the public key is not a minisign key file");
  auto raw = base64_decode(trim(lines[at]));
  if (!raw) return std::unexpected("the public key is not valid base64");
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, which gives the offsets
  // 2 and 10 below.
  if (raw->size() != 42) return std::unexpected("the public key has the wrong length");
  if (raw->substr(0, 2) != "Ed") return std::unexpected("the public key is not an Ed25519 minisign key");
  PublicKey key;
  copy_into(key.id, *raw, 2);
  copy_into(key.key, *raw, 10);
  return key;
}

// Base64 is removed twice: here from around the whole key file, then in parse_public_key from the
// key line itself.
std::expected<PublicKey, std::string> parse_public_key_setting(std::string_view setting) {
  auto text = base64_decode(trim(setting));
  if (!text) return std::unexpected("the update key setting is not valid base64");
  return parse_public_key(*text);
}

std::expected<Signature, std::string> parse_signature(std::string_view text) {
  // The text is not trimmed first, since trailing spaces in the trusted comment belong to the
  // signed bytes.
  auto lines = lines_of(text);
  if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
    return std::unexpected("the signature is not a minisign signature");
  auto raw = base64_decode(trim(lines[1]));
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
  if (!raw || raw->size() != 74) return std::unexpected("the signature line is malformed");
  Signature sig;
  std::string_view alg = std::string_view(*raw).substr(0, 2);
  if (alg == "ED") sig.prehashed = true;
  else if (alg != "Ed") return std::unexpected("the signature uses an unknown algorithm");
  copy_into(sig.id, *raw, 2);
  copy_into(sig.signature, *raw, 10);
  sig.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  auto global = base64_decode(trim(lines[3]));
  if (!global || global->size() != 64) return std::unexpected("the trusted comment's signature is malformed");
  copy_into(sig.global_signature, *global, 0);
  return sig;
}

namespace {

// Run before the signature checks so that a release signed with a different key gets a message
// naming both ids instead of a plain mismatch.
std::expected<void, std::string> check_key(const Signature& sig, const PublicKey& key) {
  if (sig.id != key.id)
    return std::unexpected("the release is signed with another key (key " + key_id_text(sig.id) + ", expected " +
                           key_id_text(key.id) + ")");
  return {};
}

// `signed_data` is the message itself for a legacy signature and its 64-byte hash for a prehashed
// one.
std::expected<void, std::string> check_signatures(const unsigned char* signed_data, std::size_t size,
                                                  const Signature& sig, const PublicKey& key) {
  if (crypto_sign_verify_detached(sig.signature.data(), signed_data, size, key.key.data()) != 0)
    return std::unexpected("the signature does not match the downloaded file");
  // The second signature covers the 64 signature bytes followed directly by the comment, which
  // ties the comment to this one signature.
  std::vector<unsigned char> global(sig.signature.begin(), sig.signature.end());
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(), key.key.data()) != 0)
    return std::unexpected("the signature's trusted comment has been altered");
  return {};
}

}  // namespace

std::expected<void, std::string> verify(std::string_view message, const Signature& sig, const PublicKey& key) {
  ensure_sodium();
  if (auto ok = check_key(sig, key); !ok) return ok;
  const auto* data = reinterpret_cast<const unsigned char*>(message.data());
  if (!sig.prehashed) return check_signatures(data, message.size(), sig, key);
  // The full 64-byte length is needed: BLAKE2b mixes the output length into the hash, so a shorter
  // one would not be a prefix of it.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash(hash.data(), hash.size(), data, message.size(), nullptr, 0);
  return check_signatures(hash.data(), hash.size(), sig, key);
}

std::expected<void, std::string> verify_file(const std::filesystem::path& file, const Signature& sig,
                                             const PublicKey& key) {
  ensure_sodium();
  if (auto ok = check_key(sig, key); !ok) return ok;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + file.string());
  std::vector<char> buf(1 << 16);
  if (!sig.prehashed) {
    std::string whole;
    // The last, short block makes read fail although it delivered data, hence the gcount test. A
    // file of 100000 bytes arrives as 65536 and 34464, and the next round gets 0 and stops.
    while (in.read(buf.data(), std::streamsize(buf.size())) || in.gcount() > 0)
      whole.append(buf.data(), std::size_t(in.gcount()));
    // Reaching the end also sets the fail bit, so bad() is what tells a read error from a normal
    // end.
    if (in.bad()) return std::unexpected("cannot read " + file.string());
    return check_signatures(reinterpret_cast<const unsigned char*>(whole.data()), whole.size(), sig, key);
  }
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  // Hashing block by block gives the same result as the single call in verify, without holding the
  // file in memory.
  while (in.read(buf.data(), std::streamsize(buf.size())) || in.gcount() > 0)
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buf.data()), std::size_t(in.gcount()));
  if (in.bad()) return std::unexpected("cannot read " + file.string());
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  return check_signatures(hash.data(), hash.size(), sig, key);
}

}  // namespace qor::minisign
