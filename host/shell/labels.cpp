/*
 * Chooses between Chinese and English from a locale tag, taken from QOR_LANG or, when that is
 * blank, from the system.
 */
#include "labels.hpp"

#include <cctype>
#include <cstdlib>

namespace qor::labels {
namespace {

std::string trimmed_lower(std::string_view s) {
  // The cast matters: isspace is undefined for negative char values, which UTF-8 bytes can be.
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

Language language_of_tag(std::string_view tag) {
  std::string t = trimmed_lower(tag);
  if (t == "zh") return Language::chinese;
  if (t.size() > 2 && t.starts_with("zh")) {
    // "zh-CN" and "zh_TW" match; "zhx" falls through to English.
    char c = t[2];
    if (c == '-' || c == '_' || c == '.' || c == '@') return Language::chinese;
  }
  return Language::english;
}

Language system_language(const std::function<std::string()>& system_locale_tag) {
  const char* env = std::getenv("QOR_LANG");
  // Any non-blank value decides, so "fr" gives English without asking the system.
  if (env != nullptr && !trimmed_lower(env).empty()) return language_of_tag(env);
  return language_of_tag(system_locale_tag ? system_locale_tag() : std::string());
}

}  // namespace qor::labels
