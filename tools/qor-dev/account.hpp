#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "envelope.hpp"
#include "paths.hpp"

namespace qor::dev::account {

struct Key {
  std::string value;                // the secret itself: never printed
  std::string source;               // "file" (saved sign-in) or "env" (QOR_API_KEY)
  std::optional<std::string> name;  // as created in the console
};

// QOR_API_KEY takes precedence over the saved sign-in, as it does for the real tool.
std::optional<Key> current(const Paths& p);
std::optional<Key> saved(const Paths& p);
// A non-secret form for display: the first characters and the last four.
std::string preview(std::string_view key);
std::string fingerprint(std::string_view key);
// Refuses what cannot be a gateway key at all (spaces, line breaks, wrong prefix, length).
Result<void> check_form(std::string_view key);
// What the stand-in's gateway refuses: a well-formed key that mentions "revoked".
bool refused(std::string_view key);
Failure refused_failure();
// The overview's account record, or null when nobody is signed in.
json record(const Paths& p, const json& state);
Result<void> save(const Paths& p, std::string_view key, std::string_view name);
bool remove(const Paths& p);

}  // namespace qor::dev::account
