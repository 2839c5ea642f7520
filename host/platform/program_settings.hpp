#pragma once
#include "updater.hpp"

namespace qor::platform {

// The update settings this program was built with; the installed program's path is the caller's.
UpdateSettings built_update_settings();

}  // namespace qor::platform
