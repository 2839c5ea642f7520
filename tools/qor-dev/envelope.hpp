#pragma once
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace qor::dev {

using json = nlohmann::ordered_json;

// An answer that failed: becomes the error envelope of the run.
struct Failure {
  std::string code;
  std::string message;
  std::optional<std::string> hint;
};

template <class T>
using Result = std::expected<T, Failure>;

inline std::unexpected<Failure> fail(std::string code, std::string message, std::optional<std::string> hint = {}) {
  return std::unexpected(Failure{std::move(code), std::move(message), std::move(hint)});
}

namespace envelope {

inline constexpr int protocol = 11;

std::string ok_line(const json& data);
std::string error_line(const Failure& f);
// Writes one line to standard output and flushes it, so streamed progress reaches the
// reader as it happens.
void emit(const std::string& line);
void progress(const json& event);

}  // namespace envelope
}  // namespace qor::dev
