#pragma once
// Linux backend of the file-system watcher. inotify watches single folders, so a recursive
// watch is one inotify watch per folder below the root, extended as folders appear.
#include <expected>
#include <memory>
#include <string>

#include "notifier.hpp"

namespace qor::watch::inotify {

std::expected<std::unique_ptr<Notifier>, std::string> create(Handler handler);

}  // namespace qor::watch::inotify
