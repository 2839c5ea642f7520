#pragma once
// UTF-8 helpers for the tool's output, which may hold any bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace qor::utf8 {

// Valid UTF-8 with every ill-formed sequence replaced by U+FFFD
// (one replacement per maximal ill-formed subpart).
std::string lossy(std::string_view bytes);

bool valid(std::string_view bytes);

// The last `n` Unicode scalar values of valid UTF-8 text (all of it when shorter).
std::string last_scalars(std::string_view text, std::size_t n);

}  // namespace qor::utf8
