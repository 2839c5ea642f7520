#include "remembered.hpp"

// Placeholder until the remembered overview lands.
namespace qor::remembered {
std::optional<std::string> overview(const std::filesystem::path&) { return std::nullopt; }
}  // namespace qor::remembered
