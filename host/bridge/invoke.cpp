#include "invoke.hpp"

// Placeholder until the invocation commands land.
namespace qor::invoke {
std::expected<nlohmann::ordered_json, std::string> qor(Core&, std::string_view, const Call&) {
  return std::unexpected(std::string(R"({"kind":"unavailable","message":"not built"})"));
}
std::expected<nlohmann::ordered_json, std::string> qor_stream(Core&, std::string_view, const Call&, const std::string&,
                                                              const LineSink&) {
  return std::unexpected(std::string(R"({"kind":"unavailable","message":"not built"})"));
}
}  // namespace qor::invoke
