#pragma once
// Signatures in the minisign format (Ed25519), verified with libsodium. Only verification lives
// here: releases are signed with the minisign program itself.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qor::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 hash of the file
  KeyId id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};  // covers the signature and the trusted comment
};

// The key as the build carries it: base64 of the two-line key file (comment line, key line).
std::expected<PublicKey, std::string> parse_public_key_setting(std::string_view setting);
// The text of a key file, or its key line alone.
std::expected<PublicKey, std::string> parse_public_key(std::string_view text);
// The whole text of a .minisig file.
std::expected<Signature, std::string> parse_signature(std::string_view text);

// The key id the way minisign prints it (sixteen upper-case hex digits).
std::string key_id_text(const KeyId& id);

std::expected<void, std::string> verify(std::string_view message, const Signature& sig, const PublicKey& key);
// Reads the file once; a prehashed signature streams it, a legacy one needs it whole.
std::expected<void, std::string> verify_file(const std::filesystem::path& file, const Signature& sig,
                                             const PublicKey& key);

// Standard base64 with padding; nothing else is accepted.
std::expected<std::string, std::string> base64_decode(std::string_view text);

}  // namespace qor::minisign
