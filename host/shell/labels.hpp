#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace qor::labels {

enum class Language { chinese, english };

// Chinese for "zh" or "zh" followed by - _ . or @ (after trimming and lower-casing).
Language language_of_tag(std::string_view tag);

// QOR_LANG when it has anything but white space, else the system's preferred locale tag.
Language system_language(const std::function<std::string()>& system_locale_tag);

}  // namespace qor::labels
