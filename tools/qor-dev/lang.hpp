#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace qor::dev::lang {

// Texts for people follow QOR_LANG: "zh" gives Chinese, anything else English.
bool chinese();
std::string t(std::string_view en, std::string_view zh);
// A world text written as {"en": …, "zh": …} (or a plain string) in the active language.
std::string pick(const nlohmann::ordered_json& text);

}  // namespace qor::dev::lang
