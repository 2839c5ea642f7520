#include "core.hpp"

// Placeholder until the tool check lands.
namespace qor {
Core::Core(std::filesystem::path home, std::optional<std::filesystem::path> shipped)
    : home_(std::move(home)), shipped_(std::move(shipped)) {}
std::expected<Stable, std::string> Core::stable() { return std::unexpected(std::string("tool check not built")); }
void Core::invalidate(std::string_view) {}
}  // namespace qor
