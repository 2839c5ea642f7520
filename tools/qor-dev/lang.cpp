/*
 * Chooses between English and Chinese text by one process-wide switch, which t and pick both
 * consult.
 */
#include "lang.hpp"

#include "util.hpp"

namespace qor::dev::lang {

bool chinese() {
  // Read from the environment once, on the first call; later changes have no effect.
  static const bool zh = [] {
    auto v = util::env("QOR_LANG");
    return v && util::lower(*v) == "zh";
  }();
  return zh;
}

std::string t(std::string_view en, std::string_view zh) { return std::string(chinese() ? zh : en); }

std::string pick(const nlohmann::ordered_json& text) {
  if (text.is_string()) return text.get<std::string>();
  if (!text.is_object()) return {};
  const char* want = chinese() ? "zh" : "en";
  if (auto it = text.find(want); it != text.end() && it->is_string()) return it->get<std::string>();
  // Without a text in the wanted language English stands in, and failing that an empty string.
  if (auto it = text.find("en"); it != text.end() && it->is_string()) return it->get<std::string>();
  return {};
}

}  // namespace qor::dev::lang
